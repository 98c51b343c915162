#include "varn/cos/filters/CCITTFax.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <memory>

#include "bast/Strings.h"
#include "varn/Errors.h"
#include "varn/cos/filters/FaxDecoder.h"
#include "varn/cos/filters/TiffStream.h"
#include "varn/cos/filters/WorkBuffer.h"
#include "varn/io/Buffers.h"

namespace Corvane::Varn::COS::Filter {

namespace {

const char* const kFaxDecode = "Corvane::Varn::COS::Filter::CCITTFaxDecode";
const char* const kFaxEncode = "Corvane::Varn::COS::Filter::CCITTFaxEncode";

// Image dimensions libtiff and our size arithmetic accept.
constexpr std::int64_t kMaxDimension = INT32_MAX;

std::int64_t IntParam(const ObjectPtr& params, std::string_view key, DocPtr doc, std::int64_t fallback)
{
    const ObjectPtr value = GetParam(params, key, doc);
    return value ? value->ToInt() : fallback;
}

bool BoolParam(const ObjectPtr& params, std::string_view key, DocPtr doc, bool fallback)
{
    const ObjectPtr value = GetParam(params, key, doc);
    return value ? value->ToBoolean() : fallback;
}

ObjectPtr ImageValue(const Object& image, std::string_view key, std::string_view abbreviation, DocPtr doc)
{
    return doc.Resolve(image.GetDictionary().GetAny(key, abbreviation));
}

std::int64_t ReadDimension(const Object& image, std::string_view key, std::string_view abbreviation, DocPtr doc)
{
    const ObjectPtr value = ImageValue(image, key, abbreviation, doc);
    const std::wstring name = Bast::StrToWStr(std::string(key));
    if (!value) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kFaxDecode, name);
    if (!value->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kFaxDecode, name);
    const std::int64_t n = value->ToInt();
    if (n <= 0 || n > kMaxDimension) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kFaxDecode, name, Bast::ToWStr(n));
    return n;
}

std::int64_t ReadFaxBitsPerComponent(const Object& image, DocPtr doc)
{
    std::int64_t bits = 0;
    if (const ObjectPtr value = ImageValue(image, "BitsPerComponent", "BPC", doc)) {
        if (!value->IsNumber()) CORVANE_THROW(ERR_PDF_SYNTAX, kFaxDecode, L"BitsPerComponent");
        bits = value->ToInt();
        if (bits != 1) CORVANE_THROW(ERR_IMG_UNRECOGNIZED_FORMAT, kFaxDecode, L"BitsPerComponent", Bast::ToWStr(bits));
    }
    if (const ObjectPtr value = ImageValue(image, "ImageMask", "IM", doc)) {
        if (!value->IsBoolean()) CORVANE_THROW(ERR_PDF_SYNTAX, kFaxDecode, L"ImageMask");
        if (value->ToBoolean()) bits = 1;
    }
    if (bits == 0) CORVANE_THROW(ERR_PDF_STREAM_CORRUPTED, kFaxDecode, L"BitsPerComponent");
    return bits;
}

// libtiff's fax reader over the data as the strip of a synthetic file. True
// when libtiff decoded the strip into out (stripSize bytes, 1 bits black);
// false when it could not, and our own decoder is to try.
bool DecodeWithLibtiff(const std::string& data, std::int64_t width, std::int64_t height, const FaxParams& p,
                       std::uint8_t* out, std::size_t capacity, std::size_t& stripSize)
{
    if (data.empty() || data.size() > UINT32_MAX) return false;
    std::uint8_t sink[16];  // libtiff's closing writes land here and are dropped anyway
    auto input = std::make_shared<IO::ConstStringBuffer>(data);
    auto output = std::make_shared<IO::MemBuffer>(sink, sizeof sink);
    TiffStream adapter(input, output);
    TiffStream::setStripByteCounts(static_cast<std::uint32_t>(data.size()));
    TIFF* tif = adapter.makeFileStream();

    const auto length = static_cast<std::uint32_t>(p.rows != 0 ? p.rows : height);
    // The fax modes add up: without end-of-line codes, rows byte-aligned, no
    // return to control.
    int mode = FAXMODE_CLASSIC;
    if (!p.endOfLine) mode |= FAXMODE_NOEOL;
    if (p.encodedByteAlign) mode |= FAXMODE_BYTEALIGN;
    if (!p.endOfBlock) mode |= FAXMODE_NORTC;
    bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(width)) == 1 &&
              TIFFSetField(tif, TIFFTAG_IMAGELENGTH, length) == 1 &&
              TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1) == 1 &&
              TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1) == 1 &&
              TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, length) == 1 &&
              TIFFSetField(tif, TIFFTAG_COMPRESSION, p.k < 0 ? COMPRESSION_CCITTFAX4 : COMPRESSION_CCITTFAX3) == 1;
    if (ok && p.k > 0) ok = TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, std::uint32_t{GROUP3OPT_2DENCODING}) == 1;
    ok = ok && TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB) == 1 &&
         TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
         TIFFSetField(tif, TIFFTAG_FAXMODE, mode) == 1 &&
         TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, p.blackIs1 ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK) == 1;
    adapter.RethrowPending();
    if (!ok) CORVANE_THROW(ERR_NOT_INITIALIZED, kFaxDecode, Bast::StrToWStr(adapter.LastMessage()));
    // Later opens present a directory that fits these images.
    TiffStream::setImageWidth(static_cast<std::uint32_t>(width));
    TiffStream::setImageLength(length);
    TiffStream::setCompression(p.k);
    TiffStream::setPhotometric(p.blackIs1);

    const tmsize_t size = TIFFStripSize(tif);
    if (size <= 0 || static_cast<std::uint64_t>(size) > capacity) return false;
    const tmsize_t read = TIFFReadEncodedStrip(tif, 0, out, size);
    adapter.RethrowPending();
    if (read <= 0) return false;
    stripSize = static_cast<std::size_t>(size);
    return true;
}

}  // namespace

void CCITTFaxDecode(const Object& image, std::string& data, const ObjectPtr& decodeParms, DocPtr doc)
{
    CORVANE_GUARD_BEGIN
    FaxParams p;
    p.k = IntParam(decodeParms, "K", doc, 0);
    p.endOfLine = BoolParam(decodeParms, "EndOfLine", doc, false);
    p.encodedByteAlign = BoolParam(decodeParms, "EncodedByteAlign", doc, false);
    p.columns = IntParam(decodeParms, "Columns", doc, 1728);
    p.rows = IntParam(decodeParms, "Rows", doc, 0);
    p.endOfBlock = BoolParam(decodeParms, "EndOfBlock", doc, true);
    p.blackIs1 = BoolParam(decodeParms, "BlackIs1", doc, false);

    const std::int64_t width = ReadDimension(image, "Width", "W", doc);
    const std::int64_t height = ReadDimension(image, "Height", "H", doc);
    const std::int64_t bits = ReadFaxBitsPerComponent(image, doc);
    if (p.rows < 0 || p.rows > kMaxDimension)
        CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kFaxDecode, L"Rows", Bast::ToWStr(p.rows));
    if (p.columns <= 0) CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kFaxDecode, L"Columns", Bast::ToWStr(p.columns));

    // Both factors are below 2^31, so the product cannot overflow.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) * static_cast<std::uint64_t>(bits) + 7) / 8;
    const std::uint64_t needed64 = rowBytes * static_cast<std::uint64_t>(height);
    // libtiff decodes Rows rows where Rows is above Height; our own decoder
    // gives Height rows. No row is coded in less than one bit, so rows past
    // eight a byte of the data cannot be there: a Rows beyond them gets no
    // room (a few bytes naming a huge Rows would otherwise take the decode
    // limit's worth of memory for rows that never come).
    FaxParams tiff = p;
    if (tiff.rows > height)
        tiff.rows = std::max<std::int64_t>(height, std::min<std::int64_t>(tiff.rows, std::int64_t(data.size()) * 8));
    const std::uint64_t space64 = rowBytes * static_cast<std::uint64_t>(std::max(height, tiff.rows));
    const std::size_t limit = GetDecodeLimit();
    OutputBuffer out(kFaxDecode, 0, limit);
    if (space64 > limit) out.LimitExceeded();
    const auto needed = static_cast<std::size_t>(needed64);
    const auto space = static_cast<std::size_t>(space64);
    std::uint8_t* buffer = out.Reserve(space);

    // Rows libtiff leaves undecoded (cut-off data) read as 0 bytes in the
    // result, as our own decoder's padding does.
    const bool invert = !p.blackIs1;
    std::memset(buffer, invert ? 0xFF : 0x00, space);
    std::size_t produced = 0;
    // libtiff's Group 3 reader needs an end-of-line code before every row, and
    // its Group 4 reader ignores byte alignment: other data are ours alone.
    const bool libtiffReads = p.k < 0 ? !p.encodedByteAlign : p.endOfLine;
    if (libtiffReads && DecodeWithLibtiff(data, width, height, tiff, buffer, space, produced)) {
        if (invert)
            for (std::size_t i = 0; i < produced; ++i) buffer[i] = static_cast<std::uint8_t>(~buffer[i]);
    } else {
        FaxDecoder decoder(p);
        const std::size_t got =
            decoder.Decode(reinterpret_cast<const std::uint8_t*>(data.data()), data.size(), buffer, needed);
        std::memset(buffer + got, 0, needed - got);
        produced = needed;
    }
    out.Commit(produced);
    out.CopyTo(data);
    VARN_GUARD_END(kFaxDecode)
}

void CCITTFaxEncode(ObjectPtr& decodeParmsOut, std::string& data, std::int64_t width, std::int64_t height,
                    std::int64_t bitsPerComponent)
{
    CORVANE_GUARD_BEGIN
    if (width <= 0 || width > kMaxDimension || height <= 0 || height > kMaxDimension || bitsPerComponent != 1)
        CORVANE_THROW(ERR_WRONG_PARAM, kFaxEncode, Bast::ToWStr(width), Bast::ToWStr(height),
                      Bast::ToWStr(bitsPerComponent));
    // Every row starts on a byte, so the data must hold whole rows.
    const std::uint64_t rowBytes = (static_cast<std::uint64_t>(width) + 7) / 8;
    if (rowBytes * static_cast<std::uint64_t>(height) > data.size())
        CORVANE_THROW(ERR_PDF_OBJECT_DAMAGED, kFaxEncode, Bast::ToWStr(data.size()));

    TiffStripLayout layout;
    layout.width = static_cast<std::uint32_t>(width);
    layout.height = static_cast<std::uint32_t>(height);
    layout.bitsPerSample = 1;
    layout.compression = COMPRESSION_CCITTFAX4;
    layout.photometric = PHOTOMETRIC_MINISWHITE;
    std::string coded = TiffEncodeStrip(data, static_cast<std::size_t>(rowBytes * static_cast<std::uint64_t>(height)),
                                        layout, 0, kFaxEncode);

    ObjectPtr params = NewObject();
    params->MakeDictionary();
    Dictionary& d = params->GetDictionary();
    d.Set("K", NewObject(-1));
    d.Set("Columns", NewObject(width));
    d.Set("Rows", NewObject(height));
    d.Set("BlackIs1", NewObject(true));
    data.swap(coded);
    decodeParmsOut = std::move(params);
    VARN_GUARD_END(kFaxEncode)
}

}  // namespace Corvane::Varn::COS::Filter
