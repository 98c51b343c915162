#pragma once
// An in-memory TIFF file through which libtiff codes PDF stream data.
//
// Decoding: libtiff sees a small big-endian TIFF file whose single strip is
// the input stream: an 8-byte header, one directory of six entries (built from
// a process-wide template) and, at offset 204, the input bytes. Reads are
// served by position, so libtiff may read in any order and in pieces.
//
// Encoding (readDisabled set): every read fails, so libtiff starts a new file.
// Its first write (the file header) is dropped and everything it writes until
// the adapter closes goes to the output from position 0: the encoded strip,
// whose length is bytesWritten. Writes while closing (the directory) are
// dropped.
//
// libtiff is C: nothing may be thrown through it. A stream error inside a
// client procedure is kept, reported to libtiff as a failed call, and raised
// again by RethrowPending once libtiff has returned.
//
// The template and every adapter are used under the work-buffer lock; the
// template has a lock of its own all the same.

#include <cstdarg>
#include <cstdint>
#include <exception>
#include <string>

#include "varn/io/Stream.h"

struct tiff;

namespace Corvane::Varn::COS::Filter {

class TiffStream {
public:
    // Offset of the strip in the synthetic file.
    static constexpr std::uint64_t kStripOffset = 204;

    // Both streams must be present with a size above 0: ERR_NOT_ENOUGH_MEMORY.
    TiffStream(IO::InputStreamPtr input, IO::StreamPtr output);
    // Closes libtiff (its writes are then dropped) and releases both streams.
    virtual ~TiffStream();
    TiffStream(const TiffStream&) = delete;
    TiffStream& operator=(const TiffStream&) = delete;

    // Opens libtiff over the adapter (mode "r+w" when reads are disabled,
    // else "r": a read-only handle writes nothing); null when a stream is
    // missing. ERR_NOT_INITIALIZED with libtiff's message when it refuses.
    // The directory is taken from the template at this moment. libtiff's
    // messages for this handle are kept (LastMessage), never printed.
    tiff* makeFileStream();
    tiff* Handle() const noexcept { return tif_; }
    // Closes libtiff now (as the destructor does); safe to call twice.
    void Close() noexcept;

    // Raises the stream error kept from a client procedure, if any.
    void RethrowPending();
    // libtiff's last error or warning text for this handle.
    const std::string& LastMessage() const noexcept { return lastMessage_; }
    // True when a write was cut because the output was full.
    bool OutputFull() const noexcept { return outputFull_; }

    // The template's values (big-endian in place); each stays for every later
    // open until it is set again.
    static void setStripByteCounts(std::uint32_t value);
    static void setImageWidth(std::uint32_t value);
    static void setImageLength(std::uint32_t value);
    // 4 (Group 4) for a negative K, else 3 (Group 3).
    static void setCompression(std::int64_t k);
    // PhotometricInterpretation 1 when blackIs1 is false; true changes nothing.
    static void setPhotometric(bool blackIs1);
    // The 74 template bytes (entry count and entries), for tests.
    static std::string GetTemplate();

    // The client procedures, as libtiff calls them. Read serves the synthetic
    // file at the current position (short at its end, -1 when reads are
    // disabled); Write follows the rules above; Seek with whence 0, 1 or 2
    // (end: the synthetic file's end when reading, the output's extent when
    // writing) returns the new position, -1 for another whence (kept as
    // ERR_WRONG_PARAM). None of them throws.
    std::int64_t Read(void* buffer, std::int64_t length) noexcept;
    std::int64_t Write(const void* buffer, std::int64_t length) noexcept;
    std::uint64_t Seek(std::uint64_t offset, int whence) noexcept;
    std::uint64_t Size() const noexcept;
    std::uint64_t Position() const noexcept { return position_; }

    // Set right after construction by the encoders.
    bool readDisabled = false;
    // Bytes stored into the output so far: the encoded length.
    std::uint64_t bytesWritten = 0;

private:
    static constexpr std::size_t kPrefixSize = 86;  // header, count, entries, next offset

    static int OnMessage(tiff* tif, void* self, const char* module, const char* format, va_list args);
    void Keep(std::exception_ptr error) noexcept;

    tiff* tif_ = nullptr;
    IO::InputStreamPtr input_;
    IO::StreamPtr output_;
    std::uint64_t position_ = 0;
    std::uint64_t inputSize_ = 0;
    std::uint64_t outputCapacity_ = 0;
    std::uint64_t outputExtent_ = 0;
    bool skipNextWrite_ = true;
    bool closing_ = false;
    bool outputFull_ = false;
    std::uint8_t prefix_[kPrefixSize] = {};
    std::exception_ptr pending_;
    std::string lastMessage_;
};

// One strip as libtiff's encoders take it: width x height pixels of one
// sample, MSB-first fill order.
struct TiffStripLayout {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    std::uint16_t bitsPerSample = 8;
    std::uint16_t compression = 0;  // a TIFF Compression value
    std::uint16_t photometric = 0;  // a TIFF PhotometricInterpretation value
};

// Encodes the first stripBytes bytes of data (at most data.size()) as that
// strip through an in-memory adapter and returns the coded strip. The output
// is built in the work buffer, which starts with at least initialSize bytes
// and grows until the result fits. libtiff's refusals raise
// ERR_NOT_INITIALIZED under function with libtiff's message.
std::string TiffEncodeStrip(const std::string& data, std::size_t stripBytes, const TiffStripLayout& layout,
                            std::size_t initialSize, const char* function);

// Switches libtiff's process-wide warning and error output off (the adapter's
// handles report to the adapter instead). Called by the file layer's start-up.
void SilenceTiffMessages() noexcept;

}  // namespace Corvane::Varn::COS::Filter
