/*
 * Turns JPEG 2000 data into plain PDF image samples and back by driving openjpeg. JPXDecode checks
 * the stream's dictionary against the image header and the decode limit, decodes through a
 * JpxStream, maps each component onto the pixel grid with a ComponentReader, and only then changes
 * data and the dictionary. JPXEncode uses the same class the other way, unpacking rows into an
 * openjpeg image and collecting the file in a work buffer. The steps of JpxStream build on state
 * left by earlier ones, so their order is fixed; openjpeg reaches the bytes through the Source and
 * Sink callbacks.
 */
#include "varn/cos/filters/JPX.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <optional>
#include <vector>

#include <openjpeg.h>
#include <sched.h>

#include "varn/Errors.h"
#include "varn/cos/CharClass.h"
#include "varn/cos/filters/WorkBuffer.h"

namespace Corvane::Varn::COS::Filter {

namespace {

constexpr const char* kJpxDecode = "Corvane::Varn::COS::Filter::JPXDecode";
constexpr const char* kJpxEncode = "Corvane::Varn::COS::Filter::JPXEncode";

std::wstring WidenJpx(std::string_view bytes) { return std::wstring(bytes.begin(), bytes.end()); }

// The threads openjpeg decodes a picture's code blocks on: the cores this
// thread may run on, at most four, for pictures big enough to gain from it
// (a photo page shows in half the time). The samples do not depend on it.
int JpxDecodeThreads(long long width, long long height)
{
    // The product is formed in double, so large 64-bit sizes cannot overflow it. 600 x 400 =
    // 240000 lies below 262144 and stays on one thread; 512 x 512 is the first square that does
    // not.
    if (width <= 0 || height <= 0 || static_cast<double>(width) * static_cast<double>(height) < 512.0 * 512.0) return 1;
    cpu_set_t cores;
    CPU_ZERO(&cores);
    // A failed query, as on a machine with more processors than cpu_set_t can hold, falls back to
    // one thread instead of failing the decode.
    if (sched_getaffinity(0, sizeof cores, &cores) != 0) return 1;
    return std::clamp(CPU_COUNT(&cores), 1, 4);
}

// ------------------------------------------------------------------ openjpeg glue

// The last error openjpeg reported, for the error record.
void KeepMessage(const char* msg, void* data)
{
    if (msg == nullptr) return;
    std::string& keep = *static_cast<std::string*>(data);
    // openjpeg ends its messages with a line break, which would otherwise land in the error
    // record.
    keep = msg;
    while (!keep.empty() && (keep.back() == '\n' || keep.back() == '\r')) keep.pop_back();
}
void DropJpxMessage(const char*, void*) {}

// openjpeg keeps the address of message, so a Codec must stay where it was built; JpxStream makes
// it in place with emplace. A null codec is accepted here and left for the caller to test.
struct Codec {
    opj_codec_t* codec = nullptr;
    std::string message;
    explicit Codec(opj_codec_t* c) : codec(c)
    {
        if (codec == nullptr) return;
        opj_set_error_handler(codec, KeepMessage, &message);
        opj_set_warning_handler(codec, DropJpxMessage, nullptr);
        opj_set_info_handler(codec, DropJpxMessage, nullptr);
    }
    ~Codec()
    {
        if (codec != nullptr) opj_destroy_codec(codec);
    }
};

// The user data is registered without a free function, so destroying the stream leaves the Source
// or Sink to its owner.
struct Stream {
    opj_stream_t* stream = nullptr;
    ~Stream()
    {
        if (stream != nullptr) opj_stream_destroy(stream);
    }
};

struct Image {
    opj_image_t* image = nullptr;
    ~Image()
    {
        if (image != nullptr) opj_image_destroy(image);
    }
};

[[noreturn]] void RaiseCodecError(const char* function, const Codec& codec, const char* step)
{
    CORVANE_THROW(ERR_UNKNOWN, function, WidenJpx(step), WidenJpx(codec.message));
}

// Reading from the stream's data.
struct Source {
    const unsigned char* bytes;
    std::size_t size;
    std::size_t pos = 0;
};

// A short count is a normal answer: with 10 bytes left, a request for 64 returns 10. Only a call
// made at the end returns -1, openjpeg's sign that the data are used up.
OPJ_SIZE_T SourceRead(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<Source*>(user);
    if (s->pos >= s->size) return static_cast<OPJ_SIZE_T>(-1);
    const std::size_t n = std::min<std::size_t>(count, s->size - s->pos);
    std::memcpy(buffer, s->bytes + s->pos, n);
    s->pos += n;
    return n;
}

OPJ_OFF_T SourceSkip(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<Source*>(user);
    if (count < 0) {
        // A step back to before the first byte is refused and leaves pos unchanged.
        if (static_cast<std::uint64_t>(-count) > s->pos) return -1;
        s->pos -= static_cast<std::size_t>(-count);
    } else {
        // A skip past the end stops at the end but still reports the full count; the shortage
        // shows at the next read, which returns -1. Comparing with the bytes left avoids a sum
        // that could overflow.
        s->pos = static_cast<std::uint64_t>(count) > s->size - s->pos ? s->size : s->pos + static_cast<std::size_t>(count);
    }
    return count;
}

OPJ_BOOL SourceSeek(OPJ_OFF_T position, void* user)
{
    auto* s = static_cast<Source*>(user);
    // A position equal to the size is allowed; the next read then reports the end.
    if (position < 0 || static_cast<std::uint64_t>(position) > s->size) return OPJ_FALSE;
    s->pos = static_cast<std::size_t>(position);
    return OPJ_TRUE;
}

// Writing into the work buffer; openjpeg seeks back to fill in box lengths.
struct Sink {
    OutputBuffer* out = nullptr;
    // May lie beyond the buffer's size after a skip or seek; the next write fills the gap.
    std::size_t pos = 0;
    std::exception_ptr failure;
};

OPJ_SIZE_T SinkWrite(void* buffer, OPJ_SIZE_T count, void* user)
{
    auto* s = static_cast<Sink*>(user);
    try {
        const std::size_t end = s->pos + count;
        // Only the part beyond the present size is added, so a write after seeking back replaces
        // bytes in place. With 100 bytes held, pos 90 and count 30, the buffer grows by 20. The
        // zero fill gives any gap before pos a defined content.
        if (end > s->out->Size()) {
            const std::size_t grow = end - s->out->Size();
            std::memset(s->out->Reserve(grow), 0, grow);
            s->out->Commit(grow);
        }
        std::memcpy(s->out->Data() + s->pos, buffer, count);
        s->pos = end;
        return count;
    } catch (...) {
        // An exception must not unwind through openjpeg's C frames, so it is parked here and
        // CompressEnd rethrows it after the library has returned.
        s->failure = std::current_exception();
        return static_cast<OPJ_SIZE_T>(-1);
    }
}

OPJ_OFF_T SinkSkip(OPJ_OFF_T count, void* user)
{
    auto* s = static_cast<Sink*>(user);
    if (count < 0 && static_cast<std::uint64_t>(-count) > s->pos) return -1;
    s->pos = static_cast<std::size_t>(static_cast<OPJ_OFF_T>(s->pos) + count);
    return count;
}

OPJ_BOOL SinkSeek(OPJ_OFF_T position, void* user)
{
    if (position < 0) return OPJ_FALSE;
    static_cast<Sink*>(user)->pos = static_cast<std::size_t>(position);
    return OPJ_TRUE;
}

// ------------------------------------------------------------------ decoding helpers

std::int64_t ReadJpxSize(const Dictionary& dict, std::string_view key, std::string_view abbreviation, DocPtr doc)
{
    const ObjectPtr value = doc.Resolve(dict.GetAny(key, abbreviation));
    // A missing size and one that is zero or negative raise the same error, the latter with its
    // value; a size that is not a number is a syntax error. Callers can thus rely on a result of
    // at least 1.
    if (!value) CORVANE_THROW(ERR_IMG_UNRECOGNIZED_FORMAT, kJpxDecode, WidenJpx(key));
    if (!value->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kJpxDecode, WidenJpx(key));
    const std::int64_t n = value->ToInt();
    if (n <= 0) CORVANE_THROW(ERR_IMG_UNRECOGNIZED_FORMAT, kJpxDecode, WidenJpx(key), Bast::ToWStr(n));
    return n;
}

bool IsJP2(const std::string& d)
{
    static const char signature[] = "\0\0\0\x0CjP  \r\n\x87\n";
    // Compared by length, because the signature starts with zero bytes, at which a C string
    // comparison would stop.
    return d.size() >= 12 && std::memcmp(d.data(), signature, 12) == 0;
}

bool IsCodestream(const std::string& d) { return d.size() >= 4 && d.compare(0, 4, "\xFF\x4F\xFF\x51") == 0; }

// Whether the JP2 header box holds a palette (pclr). Boxes are walked with
// bounds checks; a damaged layout is left for openjpeg to report.
bool HasPalette(const std::string& d)
{
    // Visits the boxes in [pos, end) until onBox returns true or a box does not fit. A box starts
    // with a big-endian 32-bit length, which counts the header too, and a four-byte type. pos
    // never passes end, so end - pos cannot wrap.
    auto walk = [&d](std::size_t pos, std::size_t end, auto&& onBox) {
        while (end - pos >= 8) {
            std::uint64_t length = 0;
            for (int i = 0; i < 4; ++i) length = length << 8 | static_cast<unsigned char>(d[pos + i]);
            const std::string type = d.substr(pos + 4, 4);
            std::size_t header = 8;
            // Length 1 means that a 64-bit length follows the type, which makes the header 16
            // bytes; length 0 means that the box runs to the end of the enclosing range.
            if (length == 1) {
                if (end - pos < 16) return;
                length = 0;
                for (int i = 8; i < 16; ++i) length = length << 8 | static_cast<unsigned char>(d[pos + i]);
                header = 16;
            } else if (length == 0) {
                length = end - pos;
            }
            // Requiring at least the header's size makes every round advance; the other half keeps
            // the box inside its parent.
            if (length < header || length > end - pos) return;
            if (onBox(type, pos + header, pos + static_cast<std::size_t>(length))) return;
            pos += static_cast<std::size_t>(length);
        }
    };
    bool palette = false;
    walk(0, d.size(), [&](const std::string& type, std::size_t begin, std::size_t end) {
        // The header box comes before the codestream, so the search can end here.
        if (type == "jp2c") return true;
        if (type == "jp2h") {
            walk(begin, end, [&](const std::string& inner, std::size_t, std::size_t) {
                palette = palette || inner == "pclr";
                return palette;
            });
        }
        return palette;
    });
    return palette;
}

// One component's samples as 8-bit values for the image's pixel grid:
// subsampled components are stretched, signed ones shifted, deeper ones
// rounded down to 8 bits (as poppler does) and shallower ones scaled up.
class ComponentReader {
public:
    // raw: the samples are palette indices, kept as they are (up to 255).
    ComponentReader(const opj_image_t& image, const opj_image_comp_t& c, std::size_t width, bool raw = false)
        : comp_(c), columns_(width), raw_(raw)
    {
        // The column of each pixel is the same in every row and is worked out once. With a step of
        // 2 and origins at 0, pixels 0 to 5 read samples 0, 0, 1, 1, 2, 2.
        for (std::size_t x = 0; x < width; ++x) columns_[x] = Index(image.x0 + x, c.dx, c.x0, c.w);
        y0_ = image.y0;
        // Half the range of a signed component: with 8 bits, 128 is added and -128 to 127 becomes
        // 0 to 255.
        offset_ = c.sgnd && c.prec > 0 ? std::int64_t{1} << (c.prec - 1) : 0;
    }

    // Returns an offset into the component's data, not a row number. It goes to At unchanged, so
    // the vertical mapping is done once per row.
    std::size_t Row(std::size_t y) const { return Index(y0_ + y, comp_.dy, comp_.y0, comp_.h) * comp_.w; }

    std::uint8_t At(std::size_t row, std::size_t x) const
    {
        // Widened before the addition, since a deep sample plus its offset may not fit 32 bits.
        std::int64_t v = std::int64_t{comp_.data[row + columns_[x]]} + offset_;
        if (v <= 0) return 0;
        if (raw_) return static_cast<std::uint8_t>(std::min<std::int64_t>(v, 255));
        const unsigned prec = comp_.prec;
        if (prec > 8) {
            const unsigned shift = prec - 8;
            // Adds the highest dropped bit, which rounds to the nearest value: a 12-bit 2056 gives
            // 128 + 1 = 129. The largest, 4095, gives 256, which the final min brings back to 255.
            v = (v >> shift) + ((v >> (shift - 1)) & 1);
        } else if (prec < 8 && prec > 0) {
            const std::int64_t max = (std::int64_t{1} << prec) - 1;
            // Stretches the full range to 0 to 255 with rounding: a 4-bit 8 gives (8 * 255 + 7) /
            // 15 = 136, and 15 gives 255.
            v = (v * 255 + max / 2) / max;
        }
        return static_cast<std::uint8_t>(std::min<std::int64_t>(v, 255));
    }

private:
    static std::size_t Index(std::uint64_t coordinate, std::uint32_t step, std::uint32_t origin, std::uint32_t count)
    {
        // Finds the sample that covers the pixel, counted from the component's own origin. The
        // bounds repeat the edge sample for pixels that a component does not reach. count must not
        // be 0, or count - 1 would wrap; JPXDecode refuses empty components before it builds a
        // reader.
        const std::uint64_t i = coordinate / std::max<std::uint32_t>(step, 1);
        const std::uint64_t j = i > origin ? i - origin : 0;
        return static_cast<std::size_t>(std::min<std::uint64_t>(j, count - 1));
    }

    // Held by reference, so a reader must not outlive the openjpeg image.
    const opj_image_comp_t& comp_;
    std::vector<std::size_t> columns_;
    std::uint64_t y0_ = 0;
    std::int64_t offset_ = 0;
    bool raw_ = false;
};

// Adding 0.5 before the cast cuts the fraction rounds to nearest, and the bounds come first
// because the cast needs a value that fits a byte: 254.6 gives 255, -3 gives 0.
std::uint8_t Clamp(double v) { return static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0)); }

// The JPEG 2000 coder of one call: an openjpeg codec driven step by step,
// with the byte stream it reads or writes and the image it fills or takes.
// Each step raises under its own name (JpxStream::SetWidth and so on); the
// destructor releases whatever is still open.
class JpxStream {
public:
    JpxStream() = default;
    JpxStream(const JpxStream&) = delete;
    JpxStream& operator=(const JpxStream&) = delete;

    // ---- encoding, in this order: the parameters, CompressStart,
    // CompressImage, CompressEnd.
    // The component count and colour model for a gray, RGB or CMYK family
    // name; other names: ERR_PDF_UNSUPPORTED_FEATURE.
    void SetSamplesPerPixel(std::string_view colourSpaceName);
    // 1, 2, 4, 8 or 16, else ERR_WRONG_PARAM.
    void SetBitsPerSample(int bits);
    // Not 0, else ERR_WRONG_PARAM.
    void SetWidth(std::uint32_t width);
    void SetHeight(std::uint32_t height);
    // 1 to 100 (100 lossless), else ERR_WRONG_PARAM.
    void SetQuality(int quality);
    void CompressStart();
    // Takes the samples (PDF's packed rows; fewer than the image needs:
    // ERR_PDF_OBJECT_DAMAGED) and encodes them into the work buffer.
    void CompressImage(const std::string& data);
    // Finishes the file and replaces data with it.
    void CompressEnd(std::string& data);

    // ---- decoding, in this order: DecompressStart, SetDecompProperties,
    // GetProperties, DecompressImage, DecompressEnd.
    // Opens the decoder for a JP2 file or a bare codestream over data, which
    // must outlive the decoding.
    void DecompressStart(const std::string& data, bool jp2);
    // palette: a JP2 palette is left unapplied. threads: code blocks are
    // decoded on that many threads (1: this one).
    void SetDecompProperties(bool palette, int threads);
    // Reads the main header: the image's size and components.
    const opj_image_t& GetProperties();
    // Decodes levels resolution levels below the full one (after GetProperties).
    void SetDecodedLevels(std::uint32_t levels);
    void DecompressImage();
    void DecompressEnd();

    opj_codec_t* Handle() const noexcept { return codec_ ? codec_->codec : nullptr; }
    // The image read or decoded (valid after GetProperties).
    const opj_image_t& GetImage() const noexcept { return *image_.image; }

private:
    // (declared so that the byte stream goes first and the image last)
    Image image_;
    std::optional<Codec> codec_;
    // encoding
    std::uint32_t components_ = 0, width_ = 0, height_ = 0;
    OPJ_COLOR_SPACE space_ = OPJ_CLRSPC_UNKNOWN;
    int bits_ = 0, quality_ = 0;
    std::optional<OutputBuffer> out_;
    Sink sink_;
    bool encoded_ = false;
    // decoding
    std::optional<Source> source_;
    Stream stream_;
};

void JpxStream::SetSamplesPerPixel(std::string_view colourSpaceName)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::SetSamplesPerPixel";
    if (IsGrayColorSpaceName(colourSpaceName)) {
        components_ = 1, space_ = OPJ_CLRSPC_GRAY;
    } else if (IsRGBColorSpaceName(colourSpaceName)) {
        components_ = 3, space_ = OPJ_CLRSPC_SRGB;
    } else if (IsCMYKColorSpaceName(colourSpaceName)) {
        components_ = 4, space_ = OPJ_CLRSPC_CMYK;
    } else {
        CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, fn, WidenJpx(colourSpaceName));
    }
}

void JpxStream::SetBitsPerSample(int bits)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::SetBitsPerSample";
    if (bits != 1 && bits != 2 && bits != 4 && bits != 8 && bits != 16)
        CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(bits));
    bits_ = bits;
}

void JpxStream::SetWidth(std::uint32_t width)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::SetWidth";
    if (width == 0) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(width));
    width_ = width;
}

void JpxStream::SetHeight(std::uint32_t height)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::SetHeight";
    if (height == 0) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(height));
    height_ = height;
}

void JpxStream::SetQuality(int quality)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::SetQuality";
    if (quality < 1 || quality > 100) CORVANE_THROW(ERR_WRONG_PARAM, fn, Bast::ToWStr(quality));
    quality_ = quality;
}

void JpxStream::CompressStart()
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::CompressStart";
    // One object serves one run in one direction; an existing codec shows that a start step has
    // already run.
    if (codec_) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    codec_.emplace(opj_create_compress(OPJ_CODEC_JP2));
    if (codec_->codec == nullptr) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
}

void JpxStream::CompressImage(const std::string& data)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::CompressImage";
    if (!codec_) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    // Every setter ran: no size, sample count or depth is left at 0.
    if (width_ == 0 || height_ == 0 || components_ == 0 || bits_ == 0)
        CORVANE_THROW(ERR_INCONSISTENCY, fn);
    const std::uint32_t width = width_, height = height_, components = components_;
    const int bits = bits_;
    const std::uint64_t rowBytes = (std::uint64_t{width} * components * static_cast<std::uint64_t>(bits) + 7) / 8;
    // Dividing the size instead of multiplying the row avoids overflow and gives the same answer.
    // Three rows of 10 one-bit gray pixels take 2 bytes each; with 5 bytes, 5 / 3 = 1 is less than
    // 2 and the data are refused.
    if (rowBytes > data.size() / height) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, fn, Bast::ToWStr(data.size()));

    opj_image_cmptparm_t parms[4];
    std::memset(parms, 0, sizeof parms);
    for (std::uint32_t c = 0; c < components; ++c) {
        parms[c].dx = parms[c].dy = 1;
        parms[c].w = width;
        parms[c].h = height;
        parms[c].prec = static_cast<OPJ_UINT32>(bits);
        parms[c].sgnd = 0;
    }
    image_.image = opj_image_create(components, parms, space_);
    if (image_.image == nullptr) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
    opj_image_t& img = *image_.image;
    img.x0 = img.y0 = 0;
    img.x1 = width;
    img.y1 = height;
    const auto* src = reinterpret_cast<const std::uint8_t*>(data.data());
    for (std::size_t y = 0; y < height; ++y) {
        const std::uint8_t* row = src + y * rowBytes;
        for (std::size_t i = 0; i < std::size_t{width} * components; ++i) {
            std::int32_t v;
            if (bits == 8) {
                v = row[i];
            } else if (bits == 16) {
                v = row[2 * i] << 8 | row[2 * i + 1];
            } else {
                const std::size_t bit = i * static_cast<std::size_t>(bits);
                // Samples are packed from the top bit down. With 2 bits, sample 5 starts at bit
                // 10, that is bit 2 of byte 1, and is shifted right by 8 - 2 - 2 = 4.
                v = row[bit >> 3] >> (8 - bits - (bit & 7)) & ((1 << bits) - 1);
            }
            // openjpeg wants one plane per component, while PDF rows interleave them: in RGB, i =
            // 7 is component 1 of pixel 2.
            img.comps[i % components].data[y * width + i / components] = v;
        }
    }

    opj_cparameters_t p;
    opj_set_default_encoder_parameters(&p);
    // One resolution plus one for each halving that leaves the shorter side at least a pixel, six
    // at most: a side of 1 gives 1, 8 gives 4, and 32 or more gives 6.
    int levels = 1;
    while (levels < 6 && (std::min(width, height) >> levels) >= 1) ++levels;
    p.numresolution = levels;
    p.tcp_numlayers = 1;
    // The colour transform treats three components as red, green and blue, so gray and CMYK go
    // without it.
    p.tcp_mct = components == 3 ? 1 : 0;
    if (quality_ == 100) {
        p.irreversible = 0;
        // A rate of 0 sets no size target, which together with the reversible transform keeps the
        // samples exact.
        p.tcp_rates[0] = 0;
        p.cp_disto_alloc = 1;
    } else {
        // Quality as a target signal-to-noise ratio: 90 asks for 47 dB.
        p.irreversible = 1;
        p.cp_fixed_quality = 1;
        p.tcp_distoratio[0] = 20.0f + 0.3f * static_cast<float>(quality_);
    }
    if (!opj_setup_encoder(codec_->codec, &p, image_.image)) RaiseCodecError(fn, *codec_, "opj_setup_encoder");

    out_.emplace(fn);
    // stream_ will point at sink_ and sink_ at out_, so the object must not move while encoding;
    // the deleted copy operations ensure that.
    sink_.out = &*out_;
    stream_.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_FALSE);
    if (stream_.stream == nullptr) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
    opj_stream_set_user_data(stream_.stream, &sink_, nullptr);
    opj_stream_set_write_function(stream_.stream, SinkWrite);
    opj_stream_set_skip_function(stream_.stream, SinkSkip);
    opj_stream_set_seek_function(stream_.stream, SinkSeek);
    // A failure is only recorded here. CompressEnd raises it, because it first has to see whether
    // the sink's own exception was the cause.
    encoded_ = opj_start_compress(codec_->codec, image_.image, stream_.stream) &&
               opj_encode(codec_->codec, stream_.stream);
}

void JpxStream::CompressEnd(std::string& data)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::CompressEnd";
    if (!codec_ || !out_) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    const bool ok = encoded_ && opj_end_compress(codec_->codec, stream_.stream);
    // Finishing the file still writes through the sink, so this test comes after opj_end_compress.
    // It precedes the codec error because openjpeg's failure would only be the result of this one.
    if (sink_.failure) std::rethrow_exception(sink_.failure);
    if (!ok) RaiseCodecError(fn, *codec_, "opj_encode");
    out_->CopyTo(data);
}

void JpxStream::DecompressStart(const std::string& data, bool jp2)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::DecompressStart";
    if (codec_) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    codec_.emplace(opj_create_decompress(jp2 ? OPJ_CODEC_JP2 : OPJ_CODEC_J2K));
    if (codec_->codec == nullptr) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
    source_.emplace(Source{reinterpret_cast<const unsigned char*>(data.data()), data.size()});
    stream_.stream = opj_stream_create(OPJ_J2K_STREAM_CHUNK_SIZE, OPJ_TRUE);
    if (stream_.stream == nullptr) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
    opj_stream_set_user_data(stream_.stream, &*source_, nullptr);
    // openjpeg measures lengths found in the data against what is left of the stream, and learns
    // the total only from this call.
    opj_stream_set_user_data_length(stream_.stream, data.size());
    opj_stream_set_read_function(stream_.stream, SourceRead);
    opj_stream_set_skip_function(stream_.stream, SourceSkip);
    opj_stream_set_seek_function(stream_.stream, SourceSeek);
}

void JpxStream::SetDecompProperties(bool palette, int threads)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::SetDecompProperties";
    if (!codec_) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    opj_dparameters_t parameters;
    opj_set_default_decoder_parameters(&parameters);
    // The one flag switches off the component mapping and the channel definitions along with the
    // palette.
    if (palette) parameters.flags |= OPJ_DPARAMETERS_IGNORE_PCLR_CMAP_CDEF_FLAG;
    // openjpeg takes a thread count only after this set-up and before the header is read, so
    // neither step can be moved.
    if (!opj_setup_decoder(codec_->codec, &parameters)) RaiseCodecError(fn, *codec_, "opj_setup_decoder");
    // Without threads (a library built without them) it decodes on this one.
    if (threads > 1) opj_codec_set_threads(codec_->codec, threads);
}

const opj_image_t& JpxStream::GetProperties()
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::GetProperties";
    if (!codec_ || !stream_.stream) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    if (!opj_read_header(stream_.stream, codec_->codec, &image_.image))
        RaiseCodecError(fn, *codec_, "opj_read_header");
    // Decoding fills this same object, so the reference stays valid until the JpxStream is
    // destroyed.
    return *image_.image;
}

void JpxStream::SetDecodedLevels(std::uint32_t levels)
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::SetDecodedLevels";
    if (!codec_) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    if (!opj_set_decoded_resolution_factor(codec_->codec, levels))
        RaiseCodecError(fn, *codec_, "opj_set_decoded_resolution_factor");
}

void JpxStream::DecompressImage()
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::DecompressImage";
    if (!codec_ || !image_.image) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    if (!opj_decode(codec_->codec, stream_.stream, image_.image)) RaiseCodecError(fn, *codec_, "opj_decode");
}

void JpxStream::DecompressEnd()
{
    static constexpr const char* fn = "Corvane::Varn::COS::Filter::JpxStream::DecompressEnd";
    if (!codec_) CORVANE_THROW(ERR_INCONSISTENCY, fn);
    if (!opj_end_decompress(codec_->codec, stream_.stream)) RaiseCodecError(fn, *codec_, "opj_decode");
}

}  // namespace

void JPXDecode(std::string& data, Object& stream, DocPtr document, JPXDecodeExtras* extras, std::uint32_t reduction)
{
    // The resolution levels left out: reduction is 2 to that power.
    std::uint32_t levels = 0;
    while (levels < 5 && (1u << levels) < reduction) ++levels;
    // Passes 1, 2, 4, 8, 16 and 32 only. For 3 the loop stops at 4, for 64 at its cap of 32, and
    // for 0 at 1, none of which equals the request.
    if ((1u << levels) != reduction) CORVANE_THROW(ERR_WRONG_PARAM, kJpxDecode, L"reduction", Bast::ToWStr(std::uint64_t(reduction)));
    Dictionary& dict = stream.GetDictionary();
    const std::int64_t width = ReadJpxSize(dict, "Width", "W", document);
    const std::int64_t height = ReadJpxSize(dict, "Height", "H", document);
    bool mask = false;
    if (const ObjectPtr m = document.Resolve(dict.GetAny("ImageMask", "IM"))) {
        if (!m->IsBoolean()) CORVANE_THROW(ERR_PDF_SYNTAX, kJpxDecode, L"ImageMask");
        mask = m->ToBoolean();
    }
    // Only the presence of SMask matters here: beside it, a nonzero SMaskInData would give the
    // image a second source of opacity and is refused below.
    const bool hasSMask = dict.Get("SMask") != nullptr;
    std::int64_t smaskInData = 0;
    if (const ObjectPtr s = document.Resolve(dict.Get("SMaskInData"))) {
        if (!s->IsNumber()) CORVANE_THROW(ERR_NOT_IMPLEMENTED, kJpxDecode, L"SMaskInData");
        smaskInData = s->ToInt();
        if (smaskInData < 0 || smaskInData > 2) CORVANE_THROW(ERR_IMG_UNRECOGNIZED_FORMAT, kJpxDecode, L"SMaskInData", Bast::ToWStr(smaskInData));
        if (smaskInData != 0 && hasSMask) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kJpxDecode, L"SMaskInData");
    }

    // Under an Indexed space the samples are the palette's indices: a
    // palette of the JP2 header is then not applied, and the index channel
    // comes out as it is.
    bool indexed = false;
    if (!mask) {
        if (const ObjectPtr cs = document.Resolve(dict.GetAny("ColorSpace", "CS"))) {
            ObjectPtr family = cs;
            // An Indexed space is an array led by its family name. An empty array leaves family
            // null, and the image then counts as not indexed.
            if (cs->IsArray()) family = cs->GetArray().Count() > 0 ? document.Resolve(cs->GetArray().Get(0)) : nullptr;
            indexed = family && (family->IsName("Indexed") || family->IsName("I"));
        }
    }
    const bool jp2 = IsJP2(data);
    if (!jp2 && !IsCodestream(data)) CORVANE_THROW(ERR_IMG_UNRECOGNIZED_FORMAT, kJpxDecode, L"not JPEG 2000 data");
    const bool palette = jp2 && HasPalette(data);
    // From here on a palette implies an Indexed space, so it is only ever left unapplied and never
    // expanded to colours.
    if (palette && !indexed) CORVANE_THROW(ERR_PDF_UNSUPPORTED_FEATURE, kJpxDecode, L"colour map");

    JpxStream coder;
    coder.DecompressStart(data, jp2);
    coder.SetDecompProperties(palette, JpxDecodeThreads(width, height));
    const opj_image_t& header = coder.GetProperties();
    // The corners are unsigned, so a right edge left of the left one would wrap to a huge width.
    // It counts as 0 instead, which cannot match the dictionary's size, as that is at least 1.
    const std::uint64_t fullW = header.x1 > header.x0 ? header.x1 - header.x0 : 0;
    const std::uint64_t fullH = header.y1 > header.y0 ? header.y1 - header.y0 : 0;
    if (fullW != static_cast<std::uint64_t>(width) || fullH != static_cast<std::uint64_t>(height))
        CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kJpxDecode, Bast::ToWStr(fullW), Bast::ToWStr(fullH));
    // The output grid: the whole image, or its reduced level.
    const std::uint64_t w = (fullW + reduction - 1) >> levels, h = (fullH + reduction - 1) >> levels;
    // openjpeg keeps every sample of every component as 4 bytes: refuse before
    // it allocates when that is beyond the decode limit (64-bit arithmetic;
    // the sizes are below 2^32, so the first product cannot overflow). The
    // full size counts, also for a reduced decoding.
    const std::size_t limit = GetDecodeLimit();
    const std::uint64_t pixels = fullW * fullH;
    // The limit is divided rather than the pixels multiplied, again to avoid overflow: 1000 x 1000
    // pixels in three components need a limit of at least 12000000. The test for no components
    // must come first because their number is a divisor.
    constexpr std::uint64_t kSampleBytes = 4;
    if (header.numcomps == 0 || pixels > limit / kSampleBytes / header.numcomps)
        CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kJpxDecode, L"decode limit", Bast::ToWStr(limit));
    if (levels > 0) {
        // Every component of the main header must have the level; a tile
        // that has fewer makes opj_decode fail, which raises below. With the
        // image's origin at zero each reduced component is ceil(size / n).
        if (header.x0 != 0 || header.y0 != 0)
            CORVANE_THROW(ERR_WRONG_PARAM, kJpxDecode, L"reduction", Bast::ToWStr(std::uint64_t(reduction)));
        opj_codestream_info_v2_t* info = opj_get_cstr_info(coder.Handle());
        // A component with n resolutions can give up n - 1 of them, so a reduction by 32, five
        // levels, needs six. Asking beforehand reports an unsuitable reduction as a wrong
        // parameter and not as a decoding error.
        bool enough = info != nullptr && info->m_default_tile_info.tccp_info != nullptr && info->nbcomps == header.numcomps;
        for (std::uint32_t i = 0; enough && i < info->nbcomps; ++i)
            enough = info->m_default_tile_info.tccp_info[i].numresolutions > levels;
        // Released before the next line can raise, since no wrapper owns info.
        opj_destroy_cstr_info(&info);
        if (!enough) CORVANE_THROW(ERR_WRONG_PARAM, kJpxDecode, L"reduction", Bast::ToWStr(std::uint64_t(reduction)));
        coder.SetDecodedLevels(levels);
    }

    coder.DecompressImage();
    coder.DecompressEnd();

    const opj_image_t& img = coder.GetImage();
    std::vector<std::uint32_t> plain;
    int alpha = -1;
    for (std::uint32_t i = 0; i < img.numcomps; ++i) {
        const opj_image_comp_t& c = img.comps[i];
        // ComponentReader relies on these conditions: at least one sample each way, and a depth
        // that its shifts can take.
        if (c.data == nullptr || c.w == 0 || c.h == 0 || c.prec == 0 || c.prec > 31)
            CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kJpxDecode, L"component", Bast::ToWStr(i));
        // The first component marked as opacity becomes the mask. Further marked ones go to
        // neither alpha nor plain and are dropped.
        if (c.alpha != 0 && alpha < 0) {
            alpha = static_cast<int>(i);
        } else if (c.alpha == 0) {
            plain.push_back(i);
        }
    }
    if (plain.empty()) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kJpxDecode, L"no colour component");
    std::size_t colours;
    switch (img.color_space) {
    case OPJ_CLRSPC_GRAY: colours = 1; break;
    case OPJ_CLRSPC_SRGB:
    case OPJ_CLRSPC_SYCC:
    case OPJ_CLRSPC_EYCC: colours = 3; break;
    case OPJ_CLRSPC_CMYK: colours = 4; break;
    // Without a known colour space the count decides: two components are read as gray with one
    // extra, five as CMYK with one extra.
    default: colours = plain.size() <= 2 ? 1 : plain.size() == 3 ? 3 : 4; break;
    }
    // When the file has fewer components than its colour space needs, CMYK with three is read as
    // three colours and RGB with two as one.
    if (colours > plain.size()) colours = plain.size() >= 3 ? 3 : 1;
    // A mask or an index image has one value per pixel, whatever colour space the file names.
    if (mask || indexed) colours = 1;
    // Without a channel definition, SMaskInData says the next component is opacity.
    if (alpha < 0 && smaskInData != 0 && plain.size() > colours) alpha = static_cast<int>(plain[colours]);
    // Opacity in the file is used only when SMaskInData asks for it and the caller has passed a
    // place to put it; otherwise it is left out of the result.
    const bool wantMask = alpha >= 0 && smaskInData != 0 && extras != nullptr && !mask;

    std::vector<ComponentReader> readers;
    // w is the reduced width, so the readers map the output grid. Indices must stay raw: scaled
    // up, a 4-bit index 8 would become 136 and name another palette entry.
    for (std::size_t k = 0; k < colours; ++k) readers.emplace_back(img, img.comps[plain[k]], w, indexed);
    const bool sycc = img.color_space == OPJ_CLRSPC_SYCC && colours == 3;

    // Mask rows are padded to whole bytes, so 10 pixels take 2; other images use one byte per
    // sample and need no padding.
    const std::size_t rowBytes = mask ? (w + 7) / 8 : w * colours;
    OutputBuffer out(kJpxDecode, 0, limit);
    for (std::size_t y = 0; y < h; ++y) {
        std::uint8_t* dst = out.Reserve(rowBytes);
        if (mask) {
            // The loop below only sets bits, so the row has to start at zero. Pixel 10 with a
            // value of 128 or more sets 0x20 in byte 1.
            std::memset(dst, 0, rowBytes);
            const std::size_t row = readers[0].Row(y);
            for (std::size_t x = 0; x < w; ++x)
                if (readers[0].At(row, x) >= 128) dst[x >> 3] |= static_cast<std::uint8_t>(0x80 >> (x & 7));
        } else {
            std::size_t rows[4];
            for (std::size_t k = 0; k < colours; ++k) rows[k] = readers[k].Row(y);
            for (std::size_t x = 0; x < w; ++x) {
                if (sycc) {
                    // Chroma is centred on 128, so a pixel with both at 128 stays gray with all
                    // three outputs equal to Y. Y = 250 with cr = 50 gives a red of 320.1, which
                    // Clamp holds at 255.
                    const double Y = readers[0].At(rows[0], x), cb = readers[1].At(rows[1], x) - 128.0,
                                 cr = readers[2].At(rows[2], x) - 128.0;
                    dst[0] = Clamp(Y + 1.402 * cr);
                    dst[1] = Clamp(Y - 0.344136 * cb - 0.714136 * cr);
                    dst[2] = Clamp(Y + 1.772 * cb);
                    dst += 3;
                } else {
                    for (std::size_t k = 0; k < colours; ++k) *dst++ = readers[k].At(rows[k], x);
                }
            }
        }
        out.Commit(rowBytes);
    }

    // Everything that can fail comes before the first change.
    ObjectPtr softMask;
    if (wantMask) {
        std::string samples(w * h, '\0');
        // Read without the raw flag even beside an index image, because opacity has to span 0 to
        // 255.
        const ComponentReader a(img, img.comps[alpha], w);
        for (std::size_t y = 0; y < h; ++y) {
            const std::size_t row = a.Row(y);
            for (std::size_t x = 0; x < w; ++x) samples[y * w + x] = static_cast<char>(a.At(row, x));
        }
        softMask = NewObject();
        softMask->MakeStream(std::move(samples));
        Dictionary& d = softMask->GetDictionary();
        d.Set("Type", NewName("XObject"));
        d.Set("Subtype", NewName("Image"));
        // The mask has the size of the output grid, so under a reduction it still matches the
        // samples pixel for pixel.
        d.Set("Width", NewObject(static_cast<std::int64_t>(w)));
        d.Set("Height", NewObject(static_cast<std::int64_t>(h)));
        d.Set("ColorSpace", NewName("DeviceGray"));
        d.Set("BitsPerComponent", NewObject(8));
    }
    std::string icc;
    // Copied, because the profile belongs to the openjpeg image, which goes away with coder on
    // return.
    if (extras != nullptr && img.icc_profile_buf != nullptr && img.icc_profile_len != 0)
        icc.assign(reinterpret_cast<const char*>(img.icc_profile_buf), img.icc_profile_len);
    ObjectPtr space, bits;
    if (!mask) {
        // A ColorSpace already in the dictionary is kept; without one the number of colours names
        // it. A mask gets neither entry, as its samples are single bits.
        if (!dict.Get("ColorSpace")) space = NewName(colours == 1 ? "DeviceGray" : colours == 3 ? "DeviceRGB" : "DeviceCMYK");
        bits = NewObject(8);
    }
    std::string samples;
    out.CopyTo(samples);

    // coder's source still points at the old bytes, but nothing reads from it after DecompressEnd,
    // so they can be exchanged here.
    data.swap(samples);
    if (space) dict.Set("ColorSpace", space);
    if (bits) dict.Set("BitsPerComponent", bits);
    if (extras != nullptr) {
        // Assigned even when no mask was built, so that nothing from an earlier call stays in
        // extras.
        extras->softMask = softMask;
        extras->iccProfile.swap(icc);
    }
}

void JPXEncode(std::string& data, std::uint32_t width, std::uint32_t height, int bitsPerComponent,
               std::string_view colourSpaceName, int quality)
{
    // The colour family and the data's size first, then each parameter as
    // the coder takes it.
    std::uint64_t components = 0;
    // The same three families as in SetSamplesPerPixel, tested first because the row size below
    // needs the component count; an unknown name therefore raises ERR_INCONSISTENCY here.
    if (IsGrayColorSpaceName(colourSpaceName)) components = 1;
    else if (IsRGBColorSpaceName(colourSpaceName)) components = 3;
    else if (IsCMYKColorSpaceName(colourSpaceName)) components = 4;
    else CORVANE_THROW(ERR_INCONSISTENCY, kJpxEncode, WidenJpx(colourSpaceName));
    // Every row starts on a byte; a depth beyond 64 bits is refused below.
    if (bitsPerComponent > 0 && bitsPerComponent <= 64 && height > 0) {
        // A depth such as 3 may pass this check and is then refused by SetBitsPerSample. A depth
        // or height of 0 skips it and raises in its own setter.
        const std::uint64_t rowBytes =
            (std::uint64_t{width} * components * static_cast<std::uint64_t>(bitsPerComponent) + 7) / 8;
        if (rowBytes > data.size() / height) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kJpxEncode, Bast::ToWStr(data.size()));
    }
    JpxStream coder;
    coder.SetSamplesPerPixel(colourSpaceName);
    coder.SetBitsPerSample(bitsPerComponent);
    coder.SetWidth(width);
    coder.SetHeight(height);
    coder.SetQuality(quality);
    coder.CompressStart();
    coder.CompressImage(data);
    // The first step that changes data, and only after openjpeg has finished, so an earlier
    // exception leaves the caller's samples as they were.
    coder.CompressEnd(data);
}

}  // namespace Corvane::Varn::COS::Filter
