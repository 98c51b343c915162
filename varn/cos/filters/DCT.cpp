#include "varn/cos/filters/DCT.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <exception>
#include <vector>

#include <jpeglib.h>
#include <jerror.h>

#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/filters/WorkBuffer.h"

namespace Corvane::Varn::COS::Filter {

namespace {

constexpr const char* kDctDecode = "Corvane::Varn::COS::Filter::DCTDecode";
constexpr const char* kDctEncode = "Corvane::Varn::COS::Filter::DCTEncode";
constexpr const char* kErrorExit = "Corvane::Varn::COS::Filter::`anonymous-namespace'::DCT_error_exit";

// libjpeg reports a fatal error by calling error_exit, which must not return.
// We jump back to the guarded call and raise from plain C++ code there, so no
// exception ever crosses libjpeg's C frames.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    // Set when the data ended early: the rows decoded from whole data then, and whether the rows were being read (not the header or the scans
    // that a progressive JPEG reads in full at the start).
    bool cutShort = false;
    bool duringRows = false;
    JDIMENSION cutAt = 0;
    bool readingRows = false;
};

// Error texts from names and libjpeg messages, byte for byte (they need not be UTF-8).
std::wstring WidenDct(std::string_view bytes) { return std::wstring(bytes.begin(), bytes.end()); }

void DropDctMessage(j_common_ptr) {}

// Warnings (level -1) count as libjpeg counts them; the end of the data is
// remembered with where decoding stood.
void EmitMessage(j_common_ptr cinfo, int level)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    if (level >= 0) return;
    ++err->pub.num_warnings;
    if (err->pub.msg_code == JWRN_JPEG_EOF && !err->cutShort && cinfo->is_decompressor) {
        err->cutShort = true;
        err->duringRows = err->readingRows;
        // The rows of the whole iMCU rows read before the end (libjpeg reads
        // ahead of the rows it hands out, so output_scanline would say too few).
        const auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
        // One iMCU row is max_v_samp_factor blocks of min_DCT_scaled_size
        // output rows (DCTSIZE unless the output is scaled down).
        err->cutAt = d->input_iMCU_row * static_cast<JDIMENSION>(d->max_v_samp_factor) *
                     static_cast<JDIMENSION>(d->min_DCT_scaled_size);
        // Vertically subsampled colour smooths the last of those rows with
        // the next (made-up) block row: it is not kept either.
        if (d->max_v_samp_factor > 1 && err->cutAt > 0) --err->cutAt;
    }
}

[[noreturn]] void DCT_error_exit(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    std::longjmp(err->jump, 1);
}

void InstallErrorManager(ErrorManager& err)
{
    jpeg_std_error(&err.pub);
    err.pub.error_exit = DCT_error_exit;
    err.pub.output_message = DropDctMessage;
    err.pub.emit_message = EmitMessage;
    err.message[0] = 0;
}

// Runs f (libjpeg calls only, no objects with destructors) and reports
// whether it ended normally or through error_exit.
template <class F>
bool Guarded(ErrorManager& err, F&& f)
{
    if (setjmp(err.jump) != 0) return false;
    f();
    return true;
}

[[noreturn]] void RaiseLibraryError(const ErrorManager& err)
{
    CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kErrorExit, WidenDct(err.message));
}

struct Decompressor {
    jpeg_decompress_struct info{};
    ErrorManager err{};
    bool created = false;

    Decompressor()
    {
        InstallErrorManager(err);
        info.err = &err.pub;
    }
    ~Decompressor()
    {
        if (created) jpeg_destroy_decompress(&info);
    }
};

// The output of the compressor: the work buffer, grown while libjpeg writes.
struct Destination {
    jpeg_destination_mgr pub{};
    OutputBuffer* out = nullptr;
    ErrorManager* err = nullptr;
    std::size_t regionStart = 0;  // where the region handed to libjpeg begins
    std::exception_ptr failure;

    void Hand()
    {
        out->Reserve(1);
        regionStart = out->Size();
        pub.next_output_byte = out->Data() + regionStart;
        pub.free_in_buffer = out->Capacity() - regionStart;
    }
};

void InitDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->Hand();  // the buffer was reserved before compressing, so this cannot grow it
}

boolean EmptyOutputBuffer(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    bool ok = false;
    try {
        d->out->Commit(d->out->Capacity() - d->regionStart);
        d->Hand();
        ok = true;
    } catch (...) {
        d->failure = std::current_exception();
    }
    if (!ok) std::longjmp(d->err->jump, 2);
    return TRUE;
}

void TermDestination(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<Destination*>(cinfo->dest);
    d->out->Commit(static_cast<std::size_t>(d->pub.next_output_byte - (d->out->Data() + d->regionStart)));
}

struct Compressor {
    jpeg_compress_struct info{};
    ErrorManager err{};
    Destination dest;
    bool created = false;

    Compressor()
    {
        InstallErrorManager(err);
        info.err = &err.pub;
    }
    ~Compressor()
    {
        if (created) jpeg_destroy_compress(&info);
    }
};

// Width or Height: a positive number; references are resolved through doc.
std::int64_t ReadDctSize(const Dictionary& dict, std::string_view key, std::string_view abbreviation, DocPtr doc)
{
    const ObjectPtr value = doc.Resolve(dict.GetAny(key, abbreviation));
    if (!value) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kDctDecode, WidenDct(key));
    if (!value->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kDctDecode, WidenDct(key));
    const std::int64_t n = value->ToInt();
    if (n <= 0) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kDctDecode, WidenDct(key), Bast::ToWStr(n));
    return n;
}

int ReadDctBitsPerComponent(const Dictionary& dict, DocPtr doc)
{
    int bits = 0;
    if (const ObjectPtr bpc = doc.Resolve(dict.GetAny("BitsPerComponent", "BPC"))) {
        if (!bpc->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kDctDecode, L"BitsPerComponent");
        if (bpc->ToInt() != 8) CORVANE_THROW(ERR_IMG_UNRECOGNIZED_FORMAT, kDctDecode, L"BitsPerComponent", WidenDct(bpc->Text()));
        bits = 8;
    }
    if (const ObjectPtr mask = doc.Resolve(dict.GetAny("ImageMask", "IM"))) {
        if (!mask->IsBoolean()) CORVANE_THROW(ERR_PDF_SYNTAX, kDctDecode, L"ImageMask");
        if (mask->ToBoolean()) bits = 1;
    }
    if (bits == 0) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kDctDecode, L"BitsPerComponent");
    return bits;
}

constexpr std::size_t kMaxLeadingBytes = 16;

}  // namespace

void DCTDecode(const ObjectPtr& decodeParms, std::string& data, const Object& stream, DocPtr document,
               const DecodeOptions& options)
{
    const Dictionary& dict = stream.GetDictionary();
    const std::uint32_t reduction = options.reduction;
    if (reduction != 1 && reduction != 2 && reduction != 4 && reduction != 8)
        CORVANE_THROW(ERR_WRONG_PARAM, kDctDecode, L"reduction", Bast::ToWStr(std::uint64_t(reduction)));
    // The output's size: the dictionary's, at the reduced scale.
    const std::int64_t width = (ReadDctSize(dict, "Width", "W", document) + reduction - 1) / reduction;
    const std::int64_t height = (ReadDctSize(dict, "Height", "H", document) + reduction - 1) / reduction;
    const int bits = ReadDctBitsPerComponent(dict, document);
    const std::size_t limit = GetDecodeLimit();

    // Samples of width x height x components, refused before anything is
    // allocated when they pass the limit of one stream or what the
    // document's budget still allows.
    auto checkSize = [&](std::uint64_t w, std::uint64_t h, std::uint64_t components) {
        const bool overLimit = w > limit / components || h > limit / (w * components);
        if (overLimit) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kDctDecode, L"decode limit", Bast::ToWStr(limit));
        if (w * h * components > options.budgetLeft)
            CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kDctDecode, L"document decode budget", Bast::ToWStr(options.budget));
    };

    // Bytes before the start-of-image marker (white space an inline image
    // carries after ID beyond its one separator) are skipped, as far as the
    // first few bytes.
    std::size_t start = 0;
    if (data.compare(0, 2, "\xFF\xD8") != 0) {
        const std::size_t soi = std::string_view(data).substr(0, kMaxLeadingBytes + 3).find("\xFF\xD8\xFF");
        if (soi != std::string_view::npos) start = soi;
    }

    Decompressor d;
    if (!Guarded(d.err, [&] {
            d.created = true;
            jpeg_CreateDecompress(&d.info, JPEG_LIB_VERSION, sizeof d.info);
            // Progressive images keep all coefficients in memory; a hostile
            // header must not make libjpeg allocate beyond the decode limit.
            d.info.mem->max_memory_to_use = static_cast<long>(std::min<std::size_t>(limit, 0x7fffffff));
            jpeg_mem_src(&d.info, reinterpret_cast<const unsigned char*>(data.data()) + start, data.size() - start);
            jpeg_read_header(&d.info, TRUE);
        }))
        RaiseLibraryError(d.err);

    if (d.info.data_precision != bits)
        CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kDctDecode, L"BitsPerComponent", Bast::ToWStr(d.info.data_precision));

    if (const ObjectPtr transform = GetParam(document.Resolve(decodeParms), "ColorTransform", document)) {
        if (!transform->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kDctDecode, L"ColorTransform");
        // libjpeg's own defaults decide whether YCbCr or YCCK data are converted.
    }

    // The size the JPEG declares for itself bounds libjpeg's own memory (a
    // progressive image keeps all its coefficients), the dictionary's the
    // output; both are checked before libjpeg allocates for the image.
    checkSize(d.info.image_width, d.info.image_height, static_cast<std::uint64_t>(std::max(d.info.num_components, 1)));

    if (reduction > 1) {
        d.info.scale_num = 1;
        d.info.scale_denom = reduction;
    }
    if (!Guarded(d.err, [&] { jpeg_start_decompress(&d.info); })) RaiseLibraryError(d.err);

    const std::size_t components = static_cast<std::size_t>(d.info.output_components);
    const std::size_t jpegWidth = d.info.output_width;
    const std::size_t jpegHeight = d.info.output_height;
    checkSize(static_cast<std::uint64_t>(width), static_cast<std::uint64_t>(height), components);
    const std::size_t rowBytes = static_cast<std::size_t>(width) * components;
    const std::size_t total = rowBytes * static_cast<std::size_t>(height);

    // When the JPEG's width differs from Width, rows go through a scratch row
    // and are cut or padded; missing rows at the bottom are padded too.
    std::vector<JSAMPLE> scratch;
    const bool sameWidth = jpegWidth == static_cast<std::size_t>(width);
    if (!sameWidth) scratch.resize(jpegWidth * components);
    const std::size_t copyBytes = std::min(jpegWidth, static_cast<std::size_t>(width)) * components;
    const std::size_t rows = std::min(jpegHeight, static_cast<std::size_t>(height));

    // The output grows row by row as libjpeg hands rows out, so a JPEG whose
    // data fail early costs what it decoded, not what it declared.
    OutputBuffer out(kDctDecode, 0, limit);
    bool stalled = false;
    std::exception_ptr failure;
    d.err.readingRows = true;
    if (!Guarded(d.err, [&] {
            while (d.info.output_scanline < rows) {
                // A tolerant run keeps no row after the data ended: the rest
                // are padding, so libjpeg need not make them up.
                if (options.Tolerant() && d.err.cutShort && d.err.duringRows && d.info.output_scanline >= d.err.cutAt)
                    break;
                std::uint8_t* row = nullptr;
                try {
                    row = out.Reserve(rowBytes);
                } catch (...) {
                    failure = std::current_exception();
                    return;
                }
                JSAMPROW target = sameWidth ? row : scratch.data();
                if (jpeg_read_scanlines(&d.info, &target, 1) != 1) {
                    stalled = true;
                    return;
                }
                if (!sameWidth) {
                    std::memcpy(row, scratch.data(), copyBytes);
                    std::memset(row + copyBytes, 0, rowBytes - copyBytes);
                }
                out.Commit(rowBytes);
            }
            // Rows beyond Height are not needed: stop without reading them.
            if (d.info.output_scanline == jpegHeight) {
                jpeg_finish_decompress(&d.info);
            } else {
                jpeg_abort_decompress(&d.info);
            }
        }))
        RaiseLibraryError(d.err);
    if (failure) std::rethrow_exception(failure);
    if (stalled) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kDctDecode, L"scanline");
    std::size_t kept = out.Size() / rowBytes;
    if (d.err.cutShort) {
        if (options.Tolerant() && d.err.duringRows) kept = std::min<std::size_t>(kept, d.err.cutAt);
        RecordDamage(options, kDctDecode, __LINE__, "DCTDecode", L"data cut short", kept * rowBytes);
    }
    // Rows after the kept ones become zero samples, up to Height.
    const std::size_t decodedBytes = out.Size();
    std::memset(out.Data() + kept * rowBytes, 0, decodedBytes - kept * rowBytes);
    out.Fill(0, total - decodedBytes);
    out.CopyTo(data);
}

void DCTEncode(std::string& data, std::uint32_t width, std::uint32_t height, int bitsPerComponent,
               std::string_view colourSpaceName, int quality)
{
    int components = 0;
    J_COLOR_SPACE space = JCS_UNKNOWN;
    const std::string_view n = colourSpaceName;
    if (n == "DeviceGray" || n == "G") {
        components = 1, space = JCS_GRAYSCALE;
    } else if (n == "DeviceRGB" || n == "RGB") {
        components = 3, space = JCS_RGB;
    } else if (IsDeviceCMYKName(n, true)) {
        components = 4, space = JCS_CMYK;
    } else if (n == "CalGray") {
        components = 1, space = JCS_GRAYSCALE;
    } else if (n == "CalRGB") {
        components = 3, space = JCS_RGB;
    } else {
        CORVANE_THROW(ERR_INCONSISTENCY, kDctEncode, WidenDct(n));
    }
    // libjpeg takes one byte per sample; other depths would be read as garbage.
    if (bitsPerComponent != 8) CORVANE_THROW(ERR_WRONG_PARAM, kDctEncode, L"BitsPerComponent", Bast::ToWStr(bitsPerComponent));
    const std::uint64_t rowBytes = std::uint64_t{width} * static_cast<std::uint64_t>(components);
    if (height != 0 && rowBytes > data.size() / height)
        CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kDctEncode, Bast::ToWStr(data.size()));

    OutputBuffer out(kDctEncode);
    Compressor c;
    c.dest.out = &out;
    c.dest.err = &c.err;
    c.dest.pub.init_destination = InitDestination;
    c.dest.pub.empty_output_buffer = EmptyOutputBuffer;
    c.dest.pub.term_destination = TermDestination;
    out.Reserve(1);

    if (!Guarded(c.err, [&] {
            c.created = true;
            jpeg_CreateCompress(&c.info, JPEG_LIB_VERSION, sizeof c.info);
            c.info.dest = &c.dest.pub;
            c.info.image_width = width;
            c.info.image_height = height;
            c.info.input_components = components;
            c.info.in_color_space = space;
            jpeg_set_defaults(&c.info);
            c.info.write_JFIF_header = FALSE;
            jpeg_set_quality(&c.info, quality, TRUE);
            jpeg_start_compress(&c.info, TRUE);
            while (c.info.next_scanline < c.info.image_height) {
                JSAMPROW row = reinterpret_cast<JSAMPROW>(data.data()) + c.info.next_scanline * rowBytes;
                jpeg_write_scanlines(&c.info, &row, 1);
            }
            jpeg_finish_compress(&c.info);
        })) {
        if (c.dest.failure) std::rethrow_exception(c.dest.failure);
        RaiseLibraryError(c.err);
    }
    out.CopyTo(data);
}

}  // namespace Corvane::Varn::COS::Filter
