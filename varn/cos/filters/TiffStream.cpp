/*
 * Lets libtiff encode or decode a single strip held in memory, with no real TIFF file behind it. A
 * TiffStream plays the file: libtiff calls the free procs, which forward to its Read, Write, Seek
 * and Size. For decoding it presents a made-up header and directory, copied from a process-wide
 * template, followed by the input stream; for encoding, the strip goes to the output stream.
 * Exceptions raised inside these callbacks are kept, and RethrowPending raises them once libtiff
 * has returned.
 */
#include "varn/cos/filters/TiffStream.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/Services.h"
#include "varn/io/Buffers.h"

namespace Corvane::Varn::COS::Filter {

namespace {

// The entry count and the six directory entries, big-endian. Offsets of the
// values that the setters change, relative to the start of this table.
constexpr std::size_t kWidthValue = 2 + 0 * 12 + 8;
// An entry has 12 bytes: tag, type and count take 8, then comes a 4-byte value. Behind the 2-byte
// entry count, this value starts at 2 + 12 + 8 = 22 and its lowest byte is at 25.
constexpr std::size_t kLengthValue = 2 + 1 * 12 + 8;
// A two-byte value sits in the first half of its 4-byte field, here bytes 34 and 35, so PutShort
// writes at the start of the field.
constexpr std::size_t kCompressionValue = 2 + 2 * 12 + 8;
constexpr std::size_t kPhotometricValue = 2 + 3 * 12 + 8;
constexpr std::size_t kByteCountValue = 2 + 5 * 12 + 8;
constexpr std::size_t kTemplateSize = 2 + 6 * 12;

struct DirectoryTemplate {
    std::mutex lock;
    std::uint8_t bytes[kTemplateSize] = {
        0x00, 0x06,
        0x01, 0x00, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xAA,  // ImageWidth
        0x01, 0x01, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xBB,  // ImageLength
        0x01, 0x03, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  // Compression
        0x01, 0x06, 0x00, 0x03, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0x00,  // Photometric
        0x01, 0x11, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xCC,  // StripOffsets
        0x01, 0x17, 0x00, 0x04, 0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0x00, 0xDD,  // StripByteCounts
    };
};

// One table for the process, built on first use. The setters change it for streams opened later;
// an open stream keeps the copy that makeFileStream took.
DirectoryTemplate& Template()
{
    static DirectoryTemplate instance;
    return instance;
}

void PutLong(std::size_t at, std::uint32_t value)
{
    DirectoryTemplate& t = Template();
    std::lock_guard<std::mutex> guard(t.lock);
    t.bytes[at] = static_cast<std::uint8_t>(value >> 24);
    t.bytes[at + 1] = static_cast<std::uint8_t>(value >> 16);
    t.bytes[at + 2] = static_cast<std::uint8_t>(value >> 8);
    t.bytes[at + 3] = static_cast<std::uint8_t>(value);
}

void PutShort(std::size_t at, std::uint16_t value)
{
    DirectoryTemplate& t = Template();
    std::lock_guard<std::mutex> guard(t.lock);
    t.bytes[at] = static_cast<std::uint8_t>(value >> 8);
    t.bytes[at + 1] = static_cast<std::uint8_t>(value);
}

TiffStream* Self(thandle_t handle) { return static_cast<TiffStream*>(handle); }

tmsize_t ReadProc(thandle_t h, void* buffer, tmsize_t size) { return Self(h)->Read(buffer, size); }
tmsize_t WriteProc(thandle_t h, void* buffer, tmsize_t size) { return Self(h)->Write(buffer, size); }
toff_t SeekProc(thandle_t h, toff_t offset, int whence) { return Self(h)->Seek(offset, whence); }
toff_t SizeProc(thandle_t h) { return Self(h)->Size(); }
// Reports success without doing anything: the streams belong to the TiffStream, which releases
// them itself.
int CloseProc(thandle_t) { return 0; }
// Zero means that the file cannot be mapped, so libtiff reads through ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// What libtiff may allocate in one piece for one of our images: never more
// than the work buffer may grow to.
constexpr tmsize_t kMaxLibtiffAlloc = static_cast<tmsize_t>(kWorkBufferMaxSize);

// One encoding attempt into the held buffer; false when the output was too
// small (the buffer may grow and the attempt be repeated).
bool EncodeStripInto(const std::string& data, std::size_t stripBytes, const TiffStripLayout& layout,
                     BufferHolder& holder, std::size_t& length, const char* function)
{
    // Not read, since reads are disabled below, but the constructor refuses a missing or empty
    // input.
    auto input = std::make_shared<IO::ConstStringBuffer>(data);
    auto output = std::make_shared<IO::MemBuffer>(holder.Data(), holder.Size());
    TiffStream adapter(input, output);
    // Must come before makeFileStream, which chooses the open mode by it.
    adapter.readDisabled = true;
    TIFF* tif = adapter.makeFileStream();
    const bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, layout.width) == 1 &&
                    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, layout.height) == 1 &&
                    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, layout.bitsPerSample) == 1 &&
                    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
                    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, layout.height) == 1 &&
                    TIFFSetField(tif, TIFFTAG_COMPRESSION, layout.compression) == 1 &&
                    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, layout.photometric) == 1 &&
                    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1 &&
                    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1;
    // A kept exception goes first, because it is the cause; the general failure with libtiff's
    // last message comes second.
    adapter.RethrowPending();
    if (!ok) CORVANE_THROW(ERR_NOT_INITIALIZED, function, Bast::StrToWStr(adapter.LastMessage()));
    const tmsize_t written = TIFFWriteEncodedStrip(tif, 0, const_cast<char*>(data.data()), static_cast<tmsize_t>(stripBytes));
    adapter.RethrowPending();
    // A short write makes libtiff fail too; OutputFull tells that case, which a larger buffer can
    // cure, from other errors.
    if (written <= 0) {
        if (adapter.OutputFull()) return false;
        CORVANE_THROW(ERR_NOT_INITIALIZED, function, Bast::StrToWStr(adapter.LastMessage()));
    }
    length = static_cast<std::size_t>(adapter.bytesWritten);
    return true;
}

}  // namespace

// Encodes the first stripBytes of data and returns the bare strip. Each attempt starts over with a
// new adapter, and the previous one is gone before Extend changes the buffer it wrote to.
std::string TiffEncodeStrip(const std::string& data, std::size_t stripBytes, const TiffStripLayout& layout,
                            std::size_t initialSize, const char* function)
{
    if (stripBytes == 0 || stripBytes > data.size() || stripBytes > std::size_t{UINT32_MAX})
        CORVANE_THROW(ERR_NOT_INITIALIZED, function, Bast::ToWStr(stripBytes));
    BufferHolder holder(std::min(initialSize, kWorkBufferMaxSize));
    std::size_t length = 0;
    while (!EncodeStripInto(data, stripBytes, layout, holder, length, function)) holder.Extend();
    return std::string(reinterpret_cast<const char*>(holder.Data()), length);
}

TiffStream::TiffStream(IO::InputStreamPtr input, IO::StreamPtr output)
    : input_(std::move(input)), output_(std::move(output))
{
    static const char* const fn = "Corvane::Varn::COS::Filter::TiffStream::TiffStream";
    // A null stream counts as size 0 and is refused like an empty one.
    const std::int64_t inSize = input_ ? input_->GetSize() : 0;
    const std::int64_t outSize = output_ ? output_->GetSize() : 0;
    if (inSize <= 0 || outSize <= 0)
        CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn, Bast::ToWStr(inSize), Bast::ToWStr(outSize));
    inputSize_ = static_cast<std::uint64_t>(inSize);
    outputCapacity_ = static_cast<std::uint64_t>(outSize);
}

TiffStream::~TiffStream()
{
    // Before the streams go, because TIFFClose still calls the procs with this object.
    Close();
    output_.reset();
    input_.reset();
}

void TiffStream::Close() noexcept
{
    if (tif_ == nullptr) return;
    // From here on Write reports success and stores nothing, so a directory that libtiff flushes
    // on closing does not land behind the strip in the output.
    closing_ = true;
    TIFFClose(tif_);
    tif_ = nullptr;
}

// Opens the libtiff handle on the first call and returns the same one while it is open. The
// adapter closes it, so callers must not call TIFFClose. The template is copied only at opening.
tiff* TiffStream::makeFileStream()
{
    static const char* const fn = "Corvane::Varn::COS::Filter::TiffStream::makeFileStream";
    if (!input_ || !output_) return nullptr;
    if (tif_ != nullptr) return tif_;

    static const std::uint8_t header[8] = {0x4D, 0x4D, 0x00, 0x2A, 0x00, 0x00, 0x00, 0x08};
    std::memset(prefix_, 0, sizeof prefix_);
    std::memcpy(prefix_, header, sizeof header);
    {
        DirectoryTemplate& t = Template();
        std::lock_guard<std::mutex> guard(t.lock);
        std::memcpy(prefix_ + sizeof header, t.bytes, kTemplateSize);
    }
    // The strip offset is fixed whatever the template says.
    prefix_[8 + 2 + 4 * 12 + 8 + 3] = static_cast<std::uint8_t>(kStripOffset);

    TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
    if (options == nullptr) CORVANE_THROW(ERR_NOT_ENOUGH_MEMORY, fn);
    TIFFOpenOptionsSetErrorHandlerExtR(options, &TiffStream::OnMessage, this);
    TIFFOpenOptionsSetWarningHandlerExtR(options, &TiffStream::OnMessage, this);
    TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibtiffAlloc);
    // Reading opens read-only: libtiff 4.5 would otherwise rewrite the
    // directory on close and run the fax encoder's strip end on a decoder.
    tif_ = TIFFClientOpenExt("TiffStream", readDisabled ? "r+w" : "r", this, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                             MapProc, UnmapProc, options);
    TIFFOpenOptionsFree(options);
    RethrowPending();
    if (tif_ == nullptr) CORVANE_THROW(ERR_NOT_INITIALIZED, fn, Bast::StrToWStr(lastMessage_));
    return tif_;
}

// Keeps only the latest message, error or warning alike, with the module in front; text beyond 511
// characters is cut.
int TiffStream::OnMessage(tiff*, void* self, const char* module, const char* format, va_list args)
{
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    auto* adapter = static_cast<TiffStream*>(self);
    try {
        // Building the string may run out of memory, and an exception must not pass through
        // libtiff's C frames.
        adapter->lastMessage_ = module != nullptr ? std::string(module) + ": " + text : std::string(text);
    } catch (...) {
    }
    return 1;  // handled: libtiff's process-wide handlers stay silent
}

void TiffStream::Keep(std::exception_ptr error) noexcept
{
    // The first error wins, as later ones may only follow from it.
    if (!pending_) pending_ = std::move(error);
}

void TiffStream::RethrowPending()
{
    if (pending_) {
        std::exception_ptr error = std::move(pending_);
        pending_ = nullptr;
        std::rethrow_exception(error);
    }
}

std::uint64_t TiffStream::Size() const noexcept
{
    // Also the base of SEEK_END. When encoding it is 0 until something is stored, so a strip
    // appended at the end starts at byte 0 of the output.
    return readDisabled ? outputExtent_ : kStripOffset + inputSize_;
}

std::int64_t TiffStream::Read(void* buffer, std::int64_t length) noexcept
{
    // With reads disabled, the failed header read makes libtiff treat the file opened for update
    // as new instead of parsing a directory.
    if (readDisabled || length < 0 || buffer == nullptr) return -1;
    try {
        auto* out = static_cast<std::uint8_t*>(buffer);
        std::uint64_t left = static_cast<std::uint64_t>(length);
        std::uint64_t pos = position_;
        // The header and the directory, then zeros up to the strip.
        while (left > 0 && pos < kStripOffset) {
            const std::uint64_t n = std::min(left, kStripOffset - pos);
            if (pos < kPrefixSize) {
                const std::uint64_t m = std::min<std::uint64_t>(n, kPrefixSize - pos);
                std::memcpy(out, prefix_ + pos, m);
                out += m, pos += m, left -= m;
            } else {
                std::memset(out, 0, n);
                out += n, pos += n, left -= n;
            }
        }
        // The strip: the input stream.
        while (left > 0 && pos < kStripOffset + inputSize_) {
            const std::uint64_t at = pos - kStripOffset;
            const std::uint64_t n = std::min({left, inputSize_ - at, std::uint64_t{UINT32_MAX}});
            input_->GetChars(static_cast<std::int64_t>(at), static_cast<std::uint32_t>(n), out);
            out += n, pos += n, left -= n;
        }
        // Less than length once the input ends, 0 beyond it; position_ moves only if nothing
        // threw.
        const auto delivered = static_cast<std::int64_t>(pos - position_);
        position_ = pos;
        return delivered;
    } catch (...) {
        Keep(std::current_exception());
        return -1;
    }
}

std::int64_t TiffStream::Write(const void* buffer, std::int64_t length) noexcept
{
    if (length < 0) return -1;
    // Acknowledged but neither stored nor counted, and position_ stays where it is.
    if (skipNextWrite_) {
        skipNextWrite_ = false;
        return length;
    }
    if (closing_) return length;
    try {
        // A position beyond the capacity leaves no room instead of wrapping. With capacity 100,
        // position 90 and length 30, ten bytes are stored, outputFull_ is set and 10 is returned,
        // which libtiff takes as a failed write.
        const std::uint64_t room = position_ < outputCapacity_ ? outputCapacity_ - position_ : 0;
        const std::uint64_t n = std::min(static_cast<std::uint64_t>(length), room);
        if (n < static_cast<std::uint64_t>(length)) outputFull_ = true;
        const auto* in = static_cast<const std::uint8_t*>(buffer);
        for (std::uint64_t done = 0; done < n;) {
            const std::uint64_t piece = std::min<std::uint64_t>(n - done, UINT32_MAX);
            output_->PutChars(static_cast<std::int64_t>(position_ + done), in + done,
                              static_cast<std::uint32_t>(piece));
            done += piece;
        }
        position_ += n;
        bytesWritten += n;
        outputExtent_ = std::max(outputExtent_, position_);
        return static_cast<std::int64_t>(n);
    } catch (...) {
        Keep(std::current_exception());
        return -1;
    }
}

std::uint64_t TiffStream::Seek(std::uint64_t offset, int whence) noexcept
{
    switch (whence) {
    case SEEK_SET:
        position_ = offset;
        return position_;
    case SEEK_CUR:
        // From position 100, an offset of -4 arrives as 2^64 - 4 and the unsigned sum wraps to 96.
        position_ += offset;  // libtiff passes a negative offset as its two's complement
        return position_;
    case SEEK_END:
        position_ = Size() + offset;
        return position_;
    default:
        // Thrown and caught on the spot to get an exception object for RethrowPending; libtiff
        // itself sees only the -1.
        try {
            CORVANE_THROW(ERR_WRONG_PARAM, "Corvane::Varn::COS::Filter::TiffStream::seek", Bast::ToWStr(whence));
        } catch (...) {
            Keep(std::current_exception());
        }
        return static_cast<std::uint64_t>(-1);
    }
}

// These setters write the shared template, not this object, so they affect a stream only if called
// before its makeFileStream.
void TiffStream::setStripByteCounts(std::uint32_t value) { PutLong(kByteCountValue, value); }
void TiffStream::setImageWidth(std::uint32_t value) { PutLong(kWidthValue, value); }
void TiffStream::setImageLength(std::uint32_t value) { PutLong(kLengthValue, value); }
// Any negative k selects Group 4; 0 and positive values both select Group 3.
void TiffStream::setCompression(std::int64_t k) { PutShort(kCompressionValue, k < 0 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3); }

void TiffStream::setPhotometric(bool blackIs1)
{
    if (!blackIs1) PutShort(kPhotometricValue, PHOTOMETRIC_MINISBLACK);
}

std::string TiffStream::GetTemplate()
{
    DirectoryTemplate& t = Template();
    std::lock_guard<std::mutex> guard(t.lock);
    return std::string(reinterpret_cast<const char*>(t.bytes), kTemplateSize);
}

void SilenceTiffMessages() noexcept
{
    // Process-wide, unlike the handlers set in makeFileStream, which go on receiving the messages
    // of their own handles.
    TIFFSetWarningHandler(nullptr);
    TIFFSetErrorHandler(nullptr);
}

}  // namespace Corvane::Varn::COS::Filter
