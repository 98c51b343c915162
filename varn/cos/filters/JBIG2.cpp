#include "varn/cos/filters/JBIG2.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <jbig2.h>
}

#include "varn/Errors.h"
#include "varn/cos/ObjectSource.h"
#include "varn/cos/filters/JBIG2Coder.h"
#include "varn/cos/filters/WorkBuffer.h"

namespace Corvane::Varn::COS::Filter {

namespace {

constexpr const char* kJbig2Decode = "Corvane::Varn::COS::Filter::JBIG2Decode";
constexpr const char* kJbig2Encode = "Corvane::Varn::COS::Filter::JBIG2Encode";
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

[[noreturn]] void RaiseDecoderError(const Budget& budget, const char* step)
{
    if (budget.exceeded) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kJbig2Decode, L"decode limit", Bast::ToWStr(budget.limit));
    CORVANE_THROW(ERR_UNKNOWN, kJbig2Decode, WidenJbig2(budget.message.empty() ? step : budget.message), WidenJbig2(step));
}

Jbig2Ctx* NewContext(Budget& budget, Jbig2GlobalCtx* globals)
{
    Jbig2Ctx* ctx = jbig2_ctx_new(&budget.pub, JBIG2_OPTIONS_EMBEDDED, globals, OnMessage, &budget);
    if (ctx == nullptr) RaiseDecoderError(budget, "jbig2_ctx_new");
    return ctx;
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
    return globals->Text();  // the document hands streams out decoded
}

}  // namespace

void JBIG2Decode(const ObjectPtr& decodeParms, std::string& data, DocPtr document)
{
    const std::string globalSegments = ReadGlobals(decodeParms, document);
    if (data.empty()) CORVANE_THROW(ERR_WRONG_PARAM, kJbig2Decode, Bast::ToWStr(data.size()));

    Budget budget;
    budget.pub = {Allocate, Release, Reallocate};
    budget.limit = GetDecodeLimit();

    // Global segments get a context of their own, which the page's context
    // then consults for the segments it refers to.
    Globals globals;
    if (!globalSegments.empty()) {
        Jbig2Ctx* g = NewContext(budget, nullptr);
        if (jbig2_data_in(g, reinterpret_cast<const unsigned char*>(globalSegments.data()), globalSegments.size()) < 0) {
            jbig2_ctx_free(g);
            RaiseDecoderError(budget, "JBIG2Globals");
        }
        globals.ctx = jbig2_make_global_ctx(g);
    }
    Context context;
    context.ctx = NewContext(budget, globals.ctx);
    if (jbig2_data_in(context.ctx, reinterpret_cast<const unsigned char*>(data.data()), data.size()) < 0)
        RaiseDecoderError(budget, "jbig2_data_in");
    // Completing fails when there is no page at all, which counts as 0 pages
    // below, unless decoding had already failed.
    const bool failed = budget.exceeded || !budget.message.empty();
    if (jbig2_complete_page(context.ctx) < 0 && failed) RaiseDecoderError(budget, "jbig2_complete_page");

    Page page{context.ctx};
    std::uint32_t pages = 0;
    while (Jbig2Image* image = jbig2_page_out(context.ctx)) {
        ++pages;
        if (page.image == nullptr) {
            page.image = image;
        } else {
            jbig2_release_page(context.ctx, image);
        }
    }
    if (pages != 1) CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kJbig2Decode, L"0 or more than one page", Bast::ToWStr(pages));

    const Jbig2Image& image = *page.image;
    const std::size_t rowBytes = (static_cast<std::size_t>(image.width) + 7) / 8;
    if (image.height != 0 && rowBytes > budget.limit / image.height)
        CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kJbig2Decode, L"decode limit", Bast::ToWStr(budget.limit));
    OutputBuffer out(kJbig2Decode, 0, budget.limit);
    for (std::uint32_t y = 0; y < image.height; ++y) {
        const std::uint8_t* src = image.data + static_cast<std::size_t>(y) * image.stride;
        std::uint8_t* dst = out.Reserve(rowBytes);
        for (std::size_t i = 0; i < rowBytes; ++i) dst[i] = static_cast<std::uint8_t>(~src[i]);
        out.Commit(rowBytes);
    }
    out.CopyTo(data);
}

void JBIG2Encode(std::string& data, std::uint32_t width, std::uint32_t height, int bitsPerComponent)
{
    if (width == 0) CORVANE_THROW(ERR_WRONG_PARAM, kJbig2Encode, L"Width", Bast::ToWStr(width));
    // 0xFFFFFFFF would announce a page of unknown height.
    if (height == 0 || height == 0xFFFFFFFF) CORVANE_THROW(ERR_WRONG_PARAM, kJbig2Encode, L"Height", Bast::ToWStr(height));
    if (bitsPerComponent != 1) CORVANE_THROW(ERR_WRONG_PARAM, kJbig2Encode, L"BitsPerComponent", Bast::ToWStr(bitsPerComponent));
    const std::size_t rowBytes = (static_cast<std::size_t>(width) + 7) / 8;
    if (rowBytes > data.size() / height) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kJbig2Encode, Bast::ToWStr(data.size()));

    Jbig2::Bitmap bitmap;
    bitmap.width = width;
    bitmap.height = height;
    bitmap.stride = rowBytes;
    bitmap.rows = reinterpret_cast<const std::uint8_t*>(data.data());
    bitmap.invert = true;
    const std::string region = Jbig2::GenericRegion(bitmap);
    if (region.size() > 0xFFFFFFFFu) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kJbig2Encode, Bast::ToWStr(region.size()));

    const std::string info = Jbig2::PageInformation(width, height, kDotsPerMetre);
    OutputBuffer out(kJbig2Encode);
    auto put = [&out](const std::string& s) { out.Put(s.data(), s.size()); };
    put(Jbig2::SegmentHeader(0, 48, {}, 1, static_cast<std::uint32_t>(info.size())));
    put(info);
    put(Jbig2::SegmentHeader(1, 39, {}, 1, static_cast<std::uint32_t>(region.size())));
    put(region);
    put(Jbig2::SegmentHeader(2, 49, {}, 1, 0));
    out.CopyTo(data);
}

}  // namespace Corvane::Varn::COS::Filter
