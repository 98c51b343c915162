#pragma once
// Shared helpers of the LZW and CCITT fax tests: a started file layer, image
// files (PBM, PGM, TIFF strips through libtiff), and tiny hand-written PDFs
// rendered by poppler and MuPDF to check our encoders against real readers.

#include <gtest/gtest.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "bast/Error.h"
#include "bast/Strings.h"
#include "tests/TestUtil.h"
#include "varn/Errors.h"
#include "varn/cos/Object.h"
#include "varn/cos/Services.h"
#include "varn/cos/filters/TiffStream.h"

namespace FaxTest {

namespace fs = std::filesystem;
using namespace Corvane;
using namespace Corvane::Varn;

using Tavro::Test::CodeOf;
using Tavro::Test::HaveTool;
using Tavro::Test::ReadFile;

inline std::string DataPath(const std::string& name) { return std::string(TAVRO_TEST_DATA) + "/filters/" + name; }

// A started file layer (the codecs need the work buffer) and a scratch folder.
class CodecFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(COS::Initialize({Bast::U8ToU16(dir)}, Bast::U8ToU16(dir), nullptr).empty());
        COS::Filter::SilenceTiffMessages();
    }
    void TearDown() override
    {
        EXPECT_TRUE(COS::UnInitialize().empty());
    }

    Tavro::Test::TempDir tmp{"varn-codec"};
    std::string dir = tmp.Path().string() + "/";
};

// A bilevel image: rows of ceil(width / 8) bytes, most significant bit first.
struct Bitmap {
    int width = 0;
    int height = 0;
    std::string bits;

    std::size_t RowBytes() const { return static_cast<std::size_t>(width + 7) / 8; }
    bool Get(int x, int y) const { return (static_cast<unsigned char>(bits[y * RowBytes() + x / 8]) >> (7 - x % 8)) & 1; }
    void Set(int x, int y, bool on)
    {
        auto& b = reinterpret_cast<unsigned char&>(bits[y * RowBytes() + x / 8]);
        if (on) b |= 0x80 >> (x % 8);
        else b &= ~(0x80 >> (x % 8));
    }
    Bitmap Inverted() const
    {
        Bitmap m = *this;
        for (char& c : m.bits) c = static_cast<char>(~c);
        return m;
    }
};

// Equal in every pixel; padding bits after the last column do not count.
inline ::testing::AssertionResult SamePixels(const Bitmap& expected, const std::string& actual)
{
    if (actual.size() != expected.bits.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << " instead of " << expected.bits.size();
    Bitmap a = expected;
    a.bits = actual;
    int wrong = 0;
    std::ostringstream first;
    for (int y = 0; y < expected.height; ++y)
        for (int x = 0; x < expected.width; ++x)
            if (a.Get(x, y) != expected.Get(x, y) && wrong++ == 0) first << "(" << x << "," << y << ")";
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " pixels differ, first at " << first.str();
}

// P4 (1 is black) or P5 (8-bit) files as ImageMagick and poppler write them.
inline bool ReadNetpbm(const std::string& path, std::string& magic, int& width, int& height, std::string& pixels)
{
    const std::string file = ReadFile(path);
    std::istringstream in(file);
    int maxValue = 1;
    in >> magic >> width >> height;
    if (magic == "P5" || magic == "P6") in >> maxValue;
    if (!in) return false;
    in.get();
    pixels = file.substr(static_cast<std::size_t>(in.tellg()));
    return true;
}

inline Bitmap ReadPbm(const std::string& path)
{
    Bitmap m;
    std::string magic;
    EXPECT_TRUE(ReadNetpbm(path, magic, m.width, m.height, m.bits)) << path;
    EXPECT_EQ(magic, "P4");
    return m;
}

// Raw strip 0 of a TIFF file and the fields that describe it.
struct Strip {
    std::string data;
    std::uint32_t width = 0, height = 0, t4Options = 0;
    std::uint16_t compression = 0, photometric = 0, predictor = 1;
};

inline Strip ReadStrip(const std::string& path)
{
    Strip s;
    TIFF* tif = TIFFOpen(path.c_str(), "r");
    EXPECT_NE(tif, nullptr) << path;
    if (tif == nullptr) return s;
    EXPECT_EQ(TIFFNumberOfStrips(tif), 1u) << path;
    TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &s.width);
    TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &s.height);
    TIFFGetField(tif, TIFFTAG_COMPRESSION, &s.compression);
    TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &s.photometric);
    TIFFGetField(tif, TIFFTAG_GROUP3OPTIONS, &s.t4Options);
    TIFFGetField(tif, TIFFTAG_PREDICTOR, &s.predictor);
    const tmsize_t size = TIFFRawStripSize(tif, 0);
    s.data.resize(static_cast<std::size_t>(size));
    EXPECT_EQ(TIFFReadRawStrip(tif, 0, s.data.data(), size), size);
    TIFFClose(tif);
    return s;
}

// libtiff's fax coder over a bitmap (1 bits black): the strip it writes.
inline std::string LibtiffFaxEncode(const std::string& path, const Bitmap& m, int compression,
                                    std::uint32_t t4Options, int faxMode)
{
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    EXPECT_NE(tif, nullptr);
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, static_cast<std::uint32_t>(m.width));
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, static_cast<std::uint32_t>(m.height));
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, static_cast<std::uint32_t>(m.height));
    TIFFSetField(tif, TIFFTAG_COMPRESSION, compression);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISWHITE);
    TIFFSetField(tif, TIFFTAG_FILLORDER, FILLORDER_MSB2LSB);
    if (compression == COMPRESSION_CCITTFAX3) TIFFSetField(tif, TIFFTAG_GROUP3OPTIONS, t4Options);
    TIFFSetField(tif, TIFFTAG_FAXMODE, faxMode);
    std::string copy = m.bits;
    EXPECT_GT(TIFFWriteEncodedStrip(tif, 0, copy.data(), static_cast<tmsize_t>(copy.size())), 0);
    TIFFClose(tif);
    return ReadStrip(path).data;
}

// Equal byte strings, or how many bytes differ and by how much at most.
inline ::testing::AssertionResult SameBytes(const std::string& expected, const std::string& actual)
{
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure() << "size " << actual.size() << " instead of " << expected.size();
    std::size_t wrong = 0, first = 0;
    int worst = 0;
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const int d = std::abs(static_cast<unsigned char>(expected[i]) - static_cast<unsigned char>(actual[i]));
        if (d == 0) continue;
        if (wrong++ == 0) first = i;
        worst = std::max(worst, d);
    }
    if (wrong == 0) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << wrong << " bytes differ (first at " << first << ", by up to " << worst << ")";
}

// A one-page PDF whose page is exactly the image, one point per pixel, with
// the image stream given as it is (filter name and parameter text included).
inline std::string ImagePdf(int width, int height, int bits, const std::string& filter, const std::string& parms,
                            const std::string& stream)
{
    const std::string w = std::to_string(width), h = std::to_string(height);
    const std::string content = "q " + w + " 0 0 " + h + " 0 0 cm /Im0 Do Q\n";
    std::vector<std::string> objects = {
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 " + w + " " + h +
            "] /Resources << /XObject << /Im0 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /XObject /Subtype /Image /Width " + w + " /Height " + h +
            " /ColorSpace /DeviceGray /BitsPerComponent " + std::to_string(bits) + " /Filter /" + filter +
            (parms.empty() ? "" : " /DecodeParms " + parms) + " /Length " + std::to_string(stream.size()) +
            " >>\nstream\n" + stream + "\nendstream",
        "<< /Length " + std::to_string(content.size()) + " >>\nstream\n" + content + "endstream",
    };
    std::string pdf = "%PDF-1.4\n";
    std::vector<std::size_t> offsets;
    for (std::size_t i = 0; i < objects.size(); ++i) {
        offsets.push_back(pdf.size());
        pdf += std::to_string(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
    }
    const std::size_t xref = pdf.size();
    pdf += "xref\n0 " + std::to_string(objects.size() + 1) + "\n0000000000 65535 f \n";
    for (std::size_t off : offsets) {
        char line[32];
        std::snprintf(line, sizeof line, "%010zu 00000 n \n", off);
        pdf += line;
    }
    pdf += "trailer\n<< /Size " + std::to_string(objects.size() + 1) + " /Root 1 0 R >>\nstartxref\n" +
           std::to_string(xref) + "\n%%EOF\n";
    return pdf;
}

// The image's samples as poppler extracts them ("pdfimages": PGM for 8-bit
// grey, PBM with 1 black for 1 bit); false when the tool failed.
inline bool PopplerImage(const std::string& pdfPath, std::string& magic, int& width, int& height, std::string& pixels)
{
    const std::string root = pdfPath + ".poppler";
    if (std::system(("pdfimages '" + pdfPath + "' '" + root + "' 2>/dev/null").c_str()) != 0) return false;
    for (const char* ext : {"-000.pgm", "-000.pbm", "-000.ppm"}) {
        if (!fs::exists(root + ext) || !ReadNetpbm(root + ext, magic, width, height, pixels)) continue;
        if (magic == "P6") {
            // Grey written as RGB: keep one channel when all three agree.
            std::string grey;
            for (std::size_t i = 0; i + 2 < pixels.size(); i += 3) {
                if (pixels[i] != pixels[i + 1] || pixels[i] != pixels[i + 2]) return false;
                grey.push_back(pixels[i]);
            }
            pixels.swap(grey);
            magic = "P5";
        }
        return true;
    }
    return false;
}

// The page rendered by MuPDF in 8-bit grey at one pixel per point; empty
// when the tool failed.
inline std::string MupdfRender(const std::string& pdfPath, int& width, int& height)
{
    const std::string out = pdfPath + ".mupdf.pgm";
    if (std::system(("mutool draw -q -r 72 -c gray -o '" + out + "' '" + pdfPath + "' 2>/dev/null").c_str()) != 0)
        return {};
    std::string magic, pixels;
    if (!ReadNetpbm(out, magic, width, height, pixels) || magic != "P5") return {};
    return pixels;
}

}  // namespace FaxTest
