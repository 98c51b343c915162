/*
 * Checks the stream that lets libtiff work on bare fax data as if it were a TIFF file. For
 * reading, the stream answers by position with a header, a directory, zeros up to byte 204 and
 * then the input strip. For writing, it drops the first write and stores later ones in the output
 * buffer. The directory fields are set through static methods, so their values outlast a single
 * stream.
 */
#include "FaxTestUtil.h"
#include "varn/io/Buffers.h"

using namespace FaxTest;
using namespace Corvane::Varn::COS::Filter;

namespace {

// Members initialize in declaration order: the strings must stand before the buffers built over
// them, and the buffers before the stream. A copy would share buffers that point into the
// original's strings, so copying is deleted.
struct Adapter {
    std::string input;
    std::string outputBytes = std::string(64, '\0');
    std::shared_ptr<IO::ConstStringBuffer> in = std::make_shared<IO::ConstStringBuffer>(input);
    std::shared_ptr<IO::MemBuffer> out = std::make_shared<IO::MemBuffer>(outputBytes.data(), outputBytes.size());
    TiffStream stream;

    explicit Adapter(std::string data) : input(std::move(data)), stream(in, out) {}
    Adapter(const Adapter&) = delete;
};

// Shortens the result to the count read, so both a failed read and the end of data give an empty
// string.
std::string ReadAt(TiffStream& s, std::uint64_t position, std::size_t length)
{
    s.Seek(position, SEEK_SET);
    std::string buffer(length, '?');
    const std::int64_t n = s.Read(buffer.data(), static_cast<std::int64_t>(length));
    buffer.resize(n < 0 ? 0 : static_cast<std::size_t>(n));
    return buffer;
}

class FaxTiffStreamTest : public CodecFixture {};

TEST_F(FaxTiffStreamTest, ServesTheSyntheticFileByPosition)
{
    Adapter a(std::string(100, 'x') + "END");
    // Set before the open, because libtiff takes the strip length from the directory.
    TiffStream::setStripByteCounts(103);
    ASSERT_NE(a.stream.makeFileStream(), nullptr);  // libtiff reads header and directory itself
    TiffStream& s = a.stream;
    EXPECT_EQ(ReadAt(s, 0, 8), std::string("MM\0\x2A\0\0\0\x08", 8));
    EXPECT_EQ(ReadAt(s, 8, 2), std::string("\0\x06", 2));
    // StripOffsets 204 and StripByteCounts 103, whatever order libtiff reads in.
    EXPECT_EQ(ReadAt(s, 10 + 4 * 12, 12), std::string("\x01\x11\0\x04\0\0\0\x01\0\0\0\xCC", 12));
    // Entries are 12 bytes from offset 10, with the value 8 bytes in: entry 5 has it at 78, and
    // 0x67 is 103.
    EXPECT_EQ(ReadAt(s, 10 + 5 * 12 + 8, 4), std::string("\0\0\0\x67", 4));
    EXPECT_EQ(ReadAt(s, 82, 4), std::string(4, '\0'));  // no next directory
    // A read across the gap and into the strip, and one past the end.
    EXPECT_EQ(ReadAt(s, 200, 6), std::string(4, '\0') + "xx");
    EXPECT_EQ(ReadAt(s, 204 + 100, 10), "END");
    EXPECT_EQ(ReadAt(s, 1000, 10), "");
    EXPECT_EQ(s.Size(), 204u + 103u);
}

TEST_F(FaxTiffStreamTest, WritesKeepOnlyWhatFollowsTheFirst)
{
    Adapter a("in");
    TiffStream& s = a.stream;
    s.readDisabled = true;
    char buffer[4] = {};
    EXPECT_EQ(s.Read(buffer, 4), -1);
    EXPECT_EQ(s.Write("HEADER", 6), 6);  // the file header: dropped
    EXPECT_EQ(s.bytesWritten, 0u);
    EXPECT_EQ(s.Seek(0, SEEK_END), 0u);  // nothing stored yet
    EXPECT_EQ(s.Write("strip", 5), 5);
    EXPECT_EQ(a.outputBytes.substr(0, 5), "strip");
    EXPECT_EQ(s.Seek(0, SEEK_END), 5u);
    EXPECT_EQ(s.Seek(8, SEEK_SET), 8u);
    EXPECT_EQ(s.Seek(10, SEEK_CUR), 18u);
    // A write beyond the output is cut to it.
    s.Seek(24, SEEK_SET);
    EXPECT_FALSE(s.OutputFull());
    // From position 24, 64 - 24 = 40 bytes fit; with the 5 of "strip" bytesWritten becomes 45, so
    // the gap skipped by seeking is not counted.
    EXPECT_EQ(s.Write(std::string(100, 'y').data(), 100), 40);
    EXPECT_TRUE(s.OutputFull());
    EXPECT_EQ(s.bytesWritten, 45u);
    // An unknown origin fails without throwing through libtiff, then raises.
    EXPECT_EQ(s.Seek(5, 3), static_cast<std::uint64_t>(-1));
    EXPECT_EQ(CodeOf([&] { s.RethrowPending(); }), "Varn::ERR_WRONG_PARAM");
    // The first rethrow clears the stored error.
    EXPECT_EQ(CodeOf([&] { s.RethrowPending(); }), "none");
}

TEST_F(FaxTiffStreamTest, DirectoryTemplateAndConstruction)
{
    TiffStream::setCompression(-1);
    // Template offsets lack the 8-byte file header, so the value of entry 2 is at 2 + 24 + 8 = 34.
    EXPECT_EQ(TiffStream::GetTemplate().substr(2 + 2 * 12 + 8, 2), std::string("\0\x04", 2));
    for (int k : {0, 4}) {
        TiffStream::setCompression(k);
        EXPECT_EQ(TiffStream::GetTemplate().substr(2 + 2 * 12 + 8, 2), std::string("\0\x03", 2));
    }
    TiffStream::setPhotometric(false);
    const std::string photometric = TiffStream::GetTemplate().substr(2 + 3 * 12 + 8, 2);
    EXPECT_EQ(photometric, std::string("\0\x01", 2));
    TiffStream::setPhotometric(true);  // leaves it
    EXPECT_EQ(TiffStream::GetTemplate().substr(2 + 3 * 12 + 8, 2), photometric);

    std::string empty;
    auto in = std::make_shared<IO::ConstStringBuffer>(empty);
    std::string bytes(8, '\0');
    auto out = std::make_shared<IO::MemBuffer>(bytes.data(), bytes.size());
    EXPECT_EQ(CodeOf([&] { TiffStream s(in, out); }), "Varn::ERR_NOT_ENOUGH_MEMORY");
    EXPECT_EQ(CodeOf([&] { TiffStream s(nullptr, out); }), "Varn::ERR_NOT_ENOUGH_MEMORY");
}

}  // namespace
