/*
 * Resamples, crops and encodes pictures of 8-bit samples held in byte vectors, producing PNG files
 * or JPEG bytes. The image object's methods near the end build on the free functions: they split
 * 32-bit pictures into a colour plane and an opacity plane, because the resampler and the cropper
 * take 8 or 24 bits per pixel. The calls that drive libpng and libjpeg sit in functions that turn
 * a longjmp into a false result, which their callers turn into an exception. Resampling and
 * cropping build the new picture aside and replace pixels, width and height at the end, so an
 * error thrown earlier leaves the caller's picture as it was.
 */
#include "morx/writers/ImageConversion.h"

#include <algorithm>
#include <cmath>
#include <csetjmp>
#include <cstdio>
#include <cstring>
#include <new>

#include <jpeglib.h>
#include <jerror.h>
#include <png.h>

#include "bast/Strings.h"
#include "morx/Errors.h"
#include "morx/Image.h"
#include "morx/writers/OutputFiles.h"

namespace Corvane::Morx {

namespace {

constexpr const char* kBicubicFn = "Corvane::Morx::BicubicInterpolator";
constexpr const char* kCropFn = "Corvane::Morx::Crop";
constexpr const char* kToPNGFn = "Corvane::Morx::ToPNG";
constexpr const char* kToPNGFileFn = "Corvane::Morx::ToPNGFile";
constexpr const char* kToJPEGFn = "Corvane::Morx::ToJPEG";
// ToPNG reports a libpng failure under this name instead of its own, so such errors can be told
// apart from rejected parameters.
constexpr const char* kPNGErrorFn = "Corvane::Morx::(anonymous namespace)::MyErrorHandler";

// Bytes of w x h pixels of n bytes, or notEnoughMemory past the cap.
std::size_t CheckedBytes(std::uint64_t w, std::uint64_t h, std::uint32_t n, const char* fn)
{
    // Both sides come from 32-bit values, so their product fits the 64-bit type and the comparison
    // sees the true pixel count.
    if (w * h > kMaxImagePixels) CORVANE_THROW(notEnoughMemory, fn, std::to_wstring(w) + L" x " + std::to_wstring(h));
    return std::size_t(w * h * n);
}

// Catmull-Rom weights (a = -0.5) of the four neighbours at offset t.
void CubicWeights(float t, float w[4])
{
    // The weights add up to 1 for every t, so flat areas keep their value. At t = 0 they are 0, 1,
    // 0, 0 and the source pixel is reproduced; at t = 0.5 they are -0.0625, 0.5625, 0.5625,
    // -0.0625. The negative outer weights are why results can leave the input range.
    const float t2 = t * t, t3 = t2 * t;
    w[0] = (-t3 + 2 * t2 - t) * 0.5f;
    w[1] = (3 * t3 - 5 * t2 + 2) * 0.5f;
    w[2] = (-3 * t3 + 4 * t2 + t) * 0.5f;
    w[3] = (t3 - t2) * 0.5f;
}

// Where target index i of n falls in a source of size s: the ends on the
// ends, a single target on the source's centre.
float SourcePosition(std::uint32_t i, std::uint32_t n, std::uint32_t s)
{
    // A single target has no spacing, and n - 1 would be a zero divisor below.
    if (n == 1) return float(s - 1) * 0.5f;
    // With 5 targets on 3 source pixels the step is 2 / 4, giving positions 0, 0.5, 1, 1.5 and 2.
    return float(i) * (float(s - 1) / float(n - 1));
}

// ---- libpng

struct PNGFailure {
    // The jump target has to be set by setjmp in WritePNGRows before an error is raised, and it is
    // valid only while that call is running.
    std::jmp_buf jump;
    char message[256];
};

// libpng's error hook: keeps the message and jumps back to the encoder.
[[noreturn]] void MyErrorHandler(png_structp png, png_const_charp message)
{
    // The pointer is the PNGFailure given to png_create_write_struct.
    auto* failure = static_cast<PNGFailure*>(png_get_error_ptr(png));
    // The text is copied because the jump leaves libpng's frames behind; snprintf cuts it to 255
    // characters and always terminates it.
    std::snprintf(failure->message, sizeof failure->message, "%s", message ? message : "");
    std::longjmp(failure->jump, 1);
}

// Replaces libpng's default warning handler, which would print to stderr.
void IgnoreWarning(png_structp, png_const_charp) {}

// The libpng calls, in a frame holding nothing with a destructor. False
// with failure.message set when libpng failed.
bool WritePNGRows(PNGFailure& failure, std::FILE* stream, int colourType, const std::uint8_t* rows,
                  std::size_t stride, std::uint32_t width, std::uint32_t height, bool unfiltered, bool& noStruct)
{
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &failure, MyErrorHandler, IgnoreWarning);
    // No libpng error text exists for this case, so the separate flag tells the caller to report
    // lack of memory instead of a message.
    if (png == nullptr) {
        noStruct = true;
        return false;
    }
    png_infop info = png_create_info_struct(png);
    // Errors raised below come back here through MyErrorHandler. png and info are assigned before
    // setjmp and not changed between it and a jump, so their values are still defined in this
    // branch; info may be null here.
    if (setjmp(failure.jump)) {
        png_destroy_write_struct(&png, info ? &info : nullptr);
        return false;
    }
    // Raising the two checks through png_error, after setjmp, sends them down the same cleanup
    // path as libpng's own failures.
    if (height > 0x3FFFFFFFu) png_error(png, "PNG - Too big image");
    if (info == nullptr) png_error(png, "PNG - No enough memory (1)");
    png_init_io(png, stream);
    // Choosing a filter per row costs more than compressing the row when
    // the picture is mostly flat ground.
    if (unfiltered) png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    // The header fields must be set before png_write_info, which emits them ahead of the row data.
    png_set_IHDR(png, info, width, height, 8, colourType, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_color_8 bits;
    bits.red = bits.green = bits.blue = bits.gray = bits.alpha = 8;
    png_set_sBIT(png, info, &bits);
    png_write_info(png, info);
    // The stride may exceed the bytes a row needs; the surplus at the end of each row is skipped.
    // The offset is computed as size_t so that it does not wrap at 32 bits.
    for (std::uint32_t y = 0; y < height; ++y) png_write_row(png, rows + std::size_t(y) * stride);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    return true;
}

// ---- libjpeg

struct JPEGFailure {
    // Must stay the first member: libjpeg hands back only a pointer to the manager, and
    // JPEGErrorExit casts it to the whole structure.
    jpeg_error_mgr manager;
    std::jmp_buf jump;
};

// Replaces libjpeg's default handler, which would end the process. Control resumes at the setjmp
// in CompressRows, where the message is formatted.
[[noreturn]] void JPEGErrorExit(j_common_ptr cinfo)
{
    std::longjmp(reinterpret_cast<JPEGFailure*>(cinfo->err)->jump, 1);
}

// Keeps libjpeg's warnings and trace messages off stderr.
void JPEGSilence(j_common_ptr, int) {}

constexpr std::size_t kJPEGStep = 16384;

// A destination that grows a byte vector by kJPEGStep at a time.
struct VectorDestination {
    // Must stay first, since the callbacks cast cinfo->dest back to this type.
    jpeg_destination_mgr manager;
    std::vector<unsigned char>* bytes;
};

// Grows the vector to size; false when memory ran out.
bool GrowTo(std::vector<unsigned char>& bytes, std::size_t size) noexcept
{
    // An exception must not travel through libjpeg's C frames. It is caught here and becomes a
    // result, and the callers raise ERREXIT1 only after the handler has been left.
    try {
        bytes.resize(size);
        return true;
    } catch (...) {
        return false;
    }
}

// Called by jpeg_start_compress. It sizes the vector to one step and offers all of it as output
// space.
void DestinationStart(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    if (!GrowTo(*d->bytes, kJPEGStep)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d->manager.next_output_byte = d->bytes->data();
    d->manager.free_in_buffer = d->bytes->size();
}

// Called by libjpeg when the output space is full, so the whole vector counts as used. Growing may
// move the storage, which is why the write pointer is taken again from data().
boolean DestinationGrow(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    const std::size_t used = d->bytes->size();
    if (!GrowTo(*d->bytes, used + kJPEGStep)) ERREXIT1(cinfo, JERR_OUT_OF_MEMORY, 0);
    d->manager.next_output_byte = d->bytes->data() + used;
    d->manager.free_in_buffer = kJPEGStep;
    return TRUE;
}

// Called by jpeg_finish_compress to cut off the unused tail. For 20000 bytes of output the vector
// has grown from 16384 to 32768, 12768 bytes are free, and the resize leaves 20000.
void DestinationEnd(j_compress_ptr cinfo)
{
    auto* d = reinterpret_cast<VectorDestination*>(cinfo->dest);
    d->bytes->resize(d->bytes->size() - d->manager.free_in_buffer);
}

// The libjpeg calls, in a frame holding nothing with a destructor; false
// with message set when libjpeg failed.
bool CompressRows(std::vector<unsigned char>& bytes, const std::uint8_t* pixels, std::uint32_t width, bool gray,
                  std::size_t rowBytes, std::uint32_t height, int quality, char* message)
{
    jpeg_compress_struct cinfo;
    JPEGFailure failure;
    VectorDestination destination;
    // The error manager has to be in place before jpeg_create_compress, which can itself fail and
    // report through it.
    cinfo.err = jpeg_std_error(&failure.manager);
    failure.manager.error_exit = JPEGErrorExit;
    failure.manager.emit_message = JPEGSilence;
    // message must have room for JMSG_LENGTH_MAX characters, the size format_message may fill.
    // Whatever the vector holds at this point is incomplete output.
    if (setjmp(failure.jump)) {
        (*cinfo.err->format_message)(reinterpret_cast<j_common_ptr>(&cinfo), message);
        jpeg_destroy_compress(&cinfo);
        return false;
    }
    jpeg_create_compress(&cinfo);
    destination.manager.init_destination = DestinationStart;
    destination.manager.empty_output_buffer = DestinationGrow;
    destination.manager.term_destination = DestinationEnd;
    destination.bytes = &bytes;
    // Set after jpeg_create_compress, because that call clears the structure apart from a few
    // fields such as err.
    cinfo.dest = &destination.manager;
    cinfo.image_width = width;
    cinfo.image_height = height;
    // The component count and colour space must be known before jpeg_set_defaults, which derives
    // the JPEG colour space and sampling from them.
    cinfo.input_components = gray ? 1 : 3;
    cinfo.in_color_space = gray ? JCS_GRAYSCALE : JCS_RGB;
    jpeg_set_defaults(&cinfo);
    // TRUE limits the quantisation tables to baseline values, which matters at low qualities.
    jpeg_set_quality(&cinfo, quality, TRUE);
    jpeg_start_compress(&cinfo, TRUE);
    // jpeg_write_scanlines advances next_scanline, so the loop needs no counter of its own. The
    // const_cast serves libjpeg's signature; the encoder only reads the row.
    while (cinfo.next_scanline < cinfo.image_height) {
        JSAMPROW row = const_cast<JSAMPROW>(pixels + std::size_t(cinfo.next_scanline) * rowBytes);
        jpeg_write_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return true;
}

}  // namespace

Buffer<unsigned char, 1>::Buffer(unsigned char* array, std::size_t size) : data(array), length(size)
{
    static constexpr const char* fn = "Corvane::Morx::Buffer<unsigned char,1>::Buffer";
    // Pointer and size must agree: a null array with size 0 makes an empty buffer, while either
    // one without the other is rejected.
    if (array != nullptr && size == 0) {
        data.reset();
        CORVANE_THROW(wrongParam, fn);
    }
    if (array == nullptr && size != 0) CORVANE_THROW(wrongParam, fn, std::to_wstring(size));
}

void BicubicInterpolator(std::vector<std::uint8_t>& pixels, std::uint32_t& width, std::uint32_t& height,
                         std::uint32_t newWidth, std::uint32_t newHeight, std::uint32_t bitsPerPixel)
{
    // An empty picture is left alone, including its stored width and height, before the new size
    // is even examined.
    if (pixels.empty()) return;
    if (newWidth == 0 || newHeight == 0) CORVANE_THROW(wrongParam, kBicubicFn);
    if (bitsPerPixel != 8 && bitsPerPixel != 24) CORVANE_THROW(notImplemented, kBicubicFn, std::to_wstring(bitsPerPixel));
    if (newWidth == width && newHeight == height) return;
    // W and H keep the source size, as width and height are references that are overwritten at the
    // end.
    const std::uint32_t n = bitsPerPixel / 8, W = width, H = height;
    if (W == 0 || H == 0 || pixels.size() < std::uint64_t(W) * H * n) CORVANE_THROW(wrongParam, kBicubicFn);
    std::vector<std::uint8_t> out(CheckedBytes(newWidth, newHeight, n, kBicubicFn));
    // Column neighbours and weights are the same for every row.
    std::vector<std::uint32_t> cols(std::size_t(newWidth) * 4);
    std::vector<float> colWeights(std::size_t(newWidth) * 4);
    auto neighbours = [](float pos, std::uint32_t size, std::uint32_t* at, float* w) {
        // Positions are never negative, so the cast rounds down and pos - i is the offset t in [0,
        // 1).
        const std::int64_t i = std::int64_t(pos);
        CubicWeights(pos - float(i), w);
        // Neighbours beyond an edge repeat the edge pixel: at i = 0 in a wide source the indices
        // are 0, 0, 1, 2, and with size 1 all four are 0.
        for (int k = 0; k < 4; ++k) at[k] = std::uint32_t(std::clamp<std::int64_t>(i - 1 + k, 0, std::int64_t(size) - 1));
    };
    for (std::uint32_t s = 0; s < newWidth; ++s)
        neighbours(SourcePosition(s, newWidth, W), W, &cols[std::size_t(s) * 4], &colWeights[std::size_t(s) * 4]);
    for (std::uint32_t t = 0; t < newHeight; ++t) {
        std::uint32_t rows[4];
        float rw[4];
        neighbours(SourcePosition(t, newHeight, H), H, rows, rw);
        std::uint8_t* dst = &out[std::size_t(t) * newWidth * n];
        for (std::uint32_t s = 0; s < newWidth; ++s) {
            const std::uint32_t* c = &cols[std::size_t(s) * 4];
            const float* cw = &colWeights[std::size_t(s) * 4];
            // Each channel is filtered across four rows first, then the four sums are weighted
            // down the column. Widening a row of 0 and 200 to three pixels puts the middle one at
            // position 0.5 with columns 0, 0, 1, 1, so it becomes (0.5625 - 0.0625) * 200 = 100.
            for (std::uint32_t ch = 0; ch < n; ++ch) {
                float value = 0;
                for (int i = 0; i < 4; ++i) {
                    const std::uint8_t* row = &pixels[std::size_t(rows[i]) * W * n];
                    float across = 0;
                    for (int j = 0; j < 4; ++j) across += float(row[std::size_t(c[j]) * n + ch]) / 255.0f * cw[j];
                    value += across * rw[i];
                }
                // The negative weights can overshoot at sharp edges. Without the clamp the
                // conversion to a byte would receive values outside 0 to 255; adding 0.5 rounds to
                // the nearest.
                value = std::clamp(value, 0.0f, 1.0f);
                dst[std::size_t(s) * n + ch] = std::uint8_t(value * 255.0f + 0.5f);
            }
        }
    }
    pixels = std::move(out);
    width = newWidth;
    height = newHeight;
}

void Crop(std::vector<std::uint8_t>& pixels, std::uint32_t& width, std::uint32_t& height, std::uint32_t bitsPerPixel,
          const PixelRect& r)
{
    if (pixels.empty()) return;
    if (width == 0 || height == 0) CORVANE_THROW(wrongParam, kCropFn);
    if (bitsPerPixel != 8 && bitsPerPixel != 24) CORVANE_THROW(notImplemented, kCropFn, std::to_wstring(bitsPerPixel));
    if (r.width == 0 || r.height == 0) CORVANE_THROW(wrongParam, kCropFn);
    // The sums are made in 64 bits, since a large left plus width could wrap in 32 bits and pass
    // as a small number.
    if (std::uint64_t(r.left) + r.width > width || std::uint64_t(r.top) + r.height > height)
        CORVANE_THROW(wrongParam, kCropFn);
    if (r.left == 0 && r.top == 0 && r.width == width && r.height == height) return;
    const std::uint32_t n = bitsPerPixel / 8;
    // The rectangle lies inside the source, so the result is never larger than the picture and
    // needs no cap check.
    std::vector<std::uint8_t> out(std::size_t(r.width) * r.height * n);
    for (std::uint32_t y = 0; y < r.height; ++y)
        std::memcpy(&out[std::size_t(y) * r.width * n], &pixels[(std::size_t(r.top + y) * width + r.left) * n],
                    std::size_t(r.width) * n);
    pixels = std::move(out);
    width = r.width;
    height = r.height;
}

void ToPNG(int colourType, const std::uint8_t* pixels, const std::uint8_t* alpha, std::uint32_t height,
           std::uint32_t width, std::size_t rowBytes, const std::shared_ptr<File>& file, bool unfiltered)
{
    // Interleaved types already carry opacity in pixels, so a separate alpha plane is refused with
    // them.
    const bool interleaved = colourType == pngGrayAlpha || colourType == pngRGBAlpha;
    if (pixels == nullptr || height == 0 || width == 0 || rowBytes < width || !file || !file->IsOpen() ||
        (colourType != pngGray && colourType != pngRGB && !interleaved) || (interleaved && alpha != nullptr))
        CORVANE_THROW(wrongParam, kToPNGFn);
    // Bit 2 of a PNG colour type marks colour. The counts are 1 for gray, 2 for gray with alpha, 3
    // for RGB and 4 for RGB with alpha.
    const std::uint32_t channels = (colourType & 2 ? 3 : 1) + (interleaved ? 1 : 0);
    if (rowBytes < std::uint64_t(width) * channels) CORVANE_THROW(wrongParam, kToPNGFn);
    PNGFailure failure;
    failure.message[0] = 0;
    bool noStruct = false, ok = false;
    // WritePNGRows raises its height error before it touches a row, so the alpha plane can be
    // ignored on this path.
    if (height > 0x3FFFFFFFu) {
        // libpng's limit, before any row is copied.
        ok = WritePNGRows(failure, file->GetHandle(), colourType, pixels, rowBytes, width, height, unfiltered, noStruct);
    } else if (alpha != nullptr) {
        // Colour and opacity are woven into new rows without padding, so two RGB pixels take 8
        // bytes: R G B A R G B A. The alpha plane is read as exactly width bytes per row, whatever
        // rowBytes is.
        const std::size_t row = std::size_t(channels + 1) * width;
        std::vector<std::uint8_t> rows;
        try {
            rows.resize(CheckedBytes(width, height, channels + 1, kToPNGFn));
        } catch (const std::bad_alloc&) {
            CORVANE_THROW(notEnoughMemory, kToPNGFn);
        }
        for (std::uint32_t y = 0; y < height; ++y) {
            const std::uint8_t* src = pixels + std::size_t(y) * rowBytes;
            const std::uint8_t* a = alpha + std::size_t(y) * width;
            std::uint8_t* dst = &rows[std::size_t(y) * row];
            for (std::uint32_t x = 0; x < width; ++x) {
                for (std::uint32_t c = 0; c < channels; ++c) *dst++ = src[std::size_t(x) * channels + c];
                *dst++ = a[x];
            }
        }
        // Bit 4 marks alpha in a PNG colour type, turning gray (0) into 4 and RGB (2) into 6.
        ok = WritePNGRows(failure, file->GetHandle(), colourType | 4, rows.data(), row, width, height, unfiltered, noStruct);
    } else {
        ok = WritePNGRows(failure, file->GetHandle(), colourType, pixels, rowBytes, width, height, unfiltered, noStruct);
    }
    // Tested before ok, because in this case the message is still empty.
    if (noStruct) CORVANE_THROW(notEnoughMemory, kToPNGFn);
    if (!ok) CORVANE_THROW(unknown, kPNGErrorFn, Bast::StrToWStr(failure.message));
}

void ToPNGFile(int colourType, const std::uint8_t* pixels, const std::uint8_t* alpha, std::uint32_t height,
               std::uint32_t width, std::size_t rowBytes, const std::wstring& path, bool replace, bool unfiltered)
{
    if (path.empty()) CORVANE_THROW(wrongParam, kToPNGFileFn);
    auto file = std::make_shared<File>(path, true, true, replace);
    // A failure destroys the open file, which removes what was written.
    ToPNG(colourType, pixels, alpha, height, width, rowBytes, file, unfiltered);
    // Reached only when ToPNG returned without throwing. ToPNG borrows the pointer by reference,
    // so this function's file is what goes away on a failure.
    file->Close();
}

// On success *out is an array from new[] that belongs to the caller. Once the parameters have
// passed, both outputs are cleared, so a failed encoding leaves null and 0 behind.
void ToJPEG(const std::uint8_t* pixels, std::uint32_t width, bool gray, std::size_t rowBytes, std::uint32_t height,
            std::uint8_t quality, unsigned char** out, std::size_t* outSize)
{
    if (pixels == nullptr || width == 0 || rowBytes < width || height == 0 || quality == 0 || out == nullptr ||
        outSize == nullptr)
        CORVANE_THROW(wrongParam, kToJPEGFn);
    if (quality > 100) CORVANE_THROW(wrongParam, kToJPEGFn, std::to_wstring(quality));
    if (!gray && rowBytes < std::uint64_t(width) * 3) CORVANE_THROW(wrongParam, kToJPEGFn);
    *out = nullptr;
    *outSize = 0;
    // The vector lives here and not in CompressRows, because a longjmp inside that function must
    // not skip a destructor.
    std::vector<unsigned char> bytes;
    char message[JMSG_LENGTH_MAX] = {};
    bool ok = false;
    try {
        ok = CompressRows(bytes, pixels, width, gray, rowBytes, height, quality, message);
    } catch (const std::bad_alloc&) {
        CORVANE_THROW(notEnoughMemory, kToJPEGFn);
    }
    if (!ok) CORVANE_THROW(unknown, kToJPEGFn, Bast::StrToWStr(message));
    auto* array = new unsigned char[bytes.size()];
    std::memcpy(array, bytes.data(), bytes.size());
    *out = array;
    *outSize = bytes.size();
}

ByteBuffer ToJPEGRGB(const std::uint8_t* pixels, std::uint32_t width, std::size_t rowBytes, std::uint32_t height,
                     std::uint8_t quality)
{
    unsigned char* out = nullptr;
    std::size_t size = 0;
    ToJPEG(pixels, width, false, rowBytes, height, quality, &out, &size);
    // The array passes from the raw pointer to the returned buffer.
    return ByteBuffer(out, size);
}

ByteBuffer ToJPEGGray(const std::uint8_t* pixels, std::uint32_t width, std::size_t rowBytes, std::uint32_t height,
                      std::uint8_t quality)
{
    unsigned char* out = nullptr;
    std::size_t size = 0;
    ToJPEG(pixels, width, true, rowBytes, height, quality, &out, &size);
    return ByteBuffer(out, size);
}

// This is the version of the header compiled against, the same string WritePNGRows gives libpng
// for its compatibility check.
std::string PNGLibraryVersion() { return PNG_LIBPNG_VER_STRING; }

std::string JPEGLibraryVersion()
{
    // The interface version the compressor is created for.
    return std::to_string(JPEG_LIB_VERSION / 10) + "." + std::to_string(JPEG_LIB_VERSION % 10);
}

// ---- the image object's picture operations

namespace {

// Colour and opacity of 32-bit pixels as separate planes.
void SplitAlpha(const std::vector<std::uint8_t>& rgba, std::vector<std::uint8_t>& rgb, std::vector<std::uint8_t>& alpha)
{
    // Whole pixels only; up to three trailing bytes would be ignored.
    const std::size_t n = rgba.size() / 4;
    rgb.resize(n * 3);
    alpha.resize(n);
    for (std::size_t i = 0; i < n; ++i) {
        std::memcpy(&rgb[i * 3], &rgba[i * 4], 3);
        alpha[i] = rgba[i * 4 + 3];
    }
}

// The alpha plane sets the pixel count, so rgb must hold three bytes for each of its entries.
std::vector<std::uint8_t> JoinAlpha(const std::vector<std::uint8_t>& rgb, const std::vector<std::uint8_t>& alpha)
{
    std::vector<std::uint8_t> out(alpha.size() * 4);
    for (std::size_t i = 0; i < alpha.size(); ++i) {
        std::memcpy(&out[i * 4], &rgb[i * 3], 3);
        out[i * 4 + 3] = alpha[i];
    }
    return out;
}

}  // namespace

void ImageConverter::Resample(std::uint32_t newWidth, std::uint32_t newHeight)
{
    if (bitsPerPixel != 32) {
        BicubicInterpolator(pixels, width, height, newWidth, newHeight, bitsPerPixel);
        return;
    }
    std::vector<std::uint8_t> rgb, alpha;
    SplitAlpha(pixels, rgb, alpha);
    // Each plane needs its own copy of the size, because the interpolator updates it. With a
    // shared pair the second call would find the new size already in place and return with alpha
    // unscaled.
    std::uint32_t w = width, h = height, aw = width, ah = height;
    BicubicInterpolator(rgb, w, h, newWidth, newHeight, 24);
    BicubicInterpolator(alpha, aw, ah, newWidth, newHeight, 8);
    pixels = JoinAlpha(rgb, alpha);
    width = w;
    height = h;
}

void ImageConverter::Crop(const PixelRect& rect)
{
    if (bitsPerPixel != 32) {
        // The qualifier is needed: inside this method a plain Crop would name the member itself.
        Morx::Crop(pixels, width, height, bitsPerPixel, rect);
        return;
    }
    std::vector<std::uint8_t> rgb, alpha;
    SplitAlpha(pixels, rgb, alpha);
    // Separate sizes again, as the second crop has to be checked against the original dimensions
    // and not the cropped ones.
    std::uint32_t w = width, h = height, aw = width, ah = height;
    Morx::Crop(rgb, w, h, 24, rect);
    Morx::Crop(alpha, aw, ah, 8, rect);
    pixels = JoinAlpha(rgb, alpha);
    width = w;
    height = h;
}

void ImageConverter::SavePNG(const std::wstring& path, bool replace) const
{
    static constexpr const char* fn = "Corvane::Morx::ImageConverter::SavePNG";
    if (path.empty()) CORVANE_THROW(wrongParam, fn);
    if (bitsPerPixel == 8) return ToPNGFile(pngGray, pixels.data(), nullptr, height, width, width, path, replace);
    if (bitsPerPixel == 24) return ToPNGFile(pngRGB, pixels.data(), nullptr, height, width, std::size_t(width) * 3, path, replace);
    if (bitsPerPixel != 32) CORVANE_THROW(notImplemented, fn, std::to_wstring(bitsPerPixel));
    // ToPNG takes colour and opacity as separate planes and interleaves them again, writing RGB
    // with alpha.
    std::vector<std::uint8_t> rgb, alpha;
    SplitAlpha(pixels, rgb, alpha);
    ToPNGFile(pngRGB, rgb.data(), alpha.data(), height, width, std::size_t(width) * 3, path, replace);
}

ByteBuffer ImageConverter::EncodeJPEG(std::uint8_t quality, std::vector<std::wstring>* warnings) const
{
    static constexpr const char* fn = "Corvane::Morx::ImageConverter::EncodeJPEG";
    if (bitsPerPixel != 8 && bitsPerPixel != 24 && bitsPerPixel != 32)
        CORVANE_THROW(notImplemented, fn, std::to_wstring(bitsPerPixel));
    std::vector<std::uint8_t> plane;
    // Points at the member's pixels until a private copy is needed, so an 8 or 24-bit picture
    // within the size limit is encoded without copying.
    const std::vector<std::uint8_t>* source = &pixels;
    std::uint32_t bits = bitsPerPixel, w = width, h = height;
    if (bits == 32) {
        // JPEG stores no opacity. The alpha plane is dropped and the colours are used as they are,
        // without blending onto a background.
        std::vector<std::uint8_t> alpha;
        SplitAlpha(pixels, plane, alpha);
        source = &plane;
        bits = 24;
    }
    if (w > kMaxJPEGSide || h > kMaxJPEGSide) {
        // One factor for both sides keeps the proportions: a picture twice the limit wide and 10
        // high becomes the limit by 5.
        const double f = double(kMaxJPEGSide) / double(std::max(w, h));
        const auto side = [f](std::uint32_t v) {
            // A very thin picture could round to 0, which the interpolator rejects, so a side is
            // at least 1.
            return std::clamp<std::uint32_t>(std::uint32_t(std::lround(v * f)), 1, kMaxJPEGSide);
        };
        // The interpolator works in place and this method is const, so it must be given a copy.
        // For 32-bit pictures plane already is one.
        if (source != &plane) plane = pixels;
        source = &plane;
        const std::uint32_t nw = side(w), nh = side(h);
        // The text is built before the interpolator overwrites w and h, so it names the old size
        // as well as the new one.
        if (warnings)
            warnings->push_back(L"a picture of " + std::to_wstring(w) + L" x " + std::to_wstring(h) +
                                L" pixels is scaled to " + std::to_wstring(nw) + L" x " + std::to_wstring(nh) +
                                L" for JPEG");
        BicubicInterpolator(plane, w, h, nw, nh, bits);
    }
    // w and h hold the scaled size by now, and the row lengths follow from them because the rows
    // have no padding.
    if (bits == 8) return ToJPEGGray(source->data(), w, w, h, quality);
    return ToJPEGRGB(source->data(), w, std::size_t(w) * 3, h, quality);
}

}  // namespace Corvane::Morx
